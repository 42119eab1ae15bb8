#pragma once
// issue<Cmd::x>(args...): issues one row of the command table, with the arguments checked against
// the row's format at compile time.
#include <cstdint>
#include <type_traits>

#include "bridge/command_table.h"
#include "bridge/executor.h"

namespace lumaset {
namespace detail {

template <typename T>
constexpr char letterFor() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return 's';
  } else if constexpr (std::is_pointer_v<U>) {
    static_assert(sizeof(std::remove_pointer_t<U>) == 4, "a variable is a 4-byte word");
    return 'v';
  } else if constexpr (std::is_floating_point_v<U>) {
    return 'f';
  } else {
    static_assert(std::is_integral_v<U> || std::is_enum_v<U>, "unsupported command argument");
    return 'i';
  }
}

// The letters that take an argument, in order.
template <Cmd id>
constexpr bool argumentsMatch(const char* expected, std::size_t count) {
  const CommandDesc& row = command(id);
  std::size_t next = 0;
  for (std::size_t i = 0; i < formatLetters(row); ++i) {
    const char letter = row.format[i];
    if (!takesArgument(letter)) continue;
    if (next >= count || expected[next] != letter) return false;
    ++next;
  }
  return next == count;
}

template <typename T>
CommandArg toArg(T value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return CommandArg(static_cast<const char*>(value));
  } else if constexpr (std::is_pointer_v<U>) {
    return CommandArg(reinterpret_cast<std::uint32_t*>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    return CommandArg(static_cast<double>(value));
  } else {
    return CommandArg(static_cast<std::int32_t>(value));
  }
}

}  // namespace detail

template <Cmd id, typename... Args>
std::uint32_t issue(Args... args) {
  static constexpr char letters[] = {detail::letterFor<Args>()..., '\0'};
  static_assert(detail::argumentsMatch<id>(letters, sizeof...(Args)), "arguments do not match the command's format");
  return issueCommand(command(id), detail::toArg(args)...);
}

}  // namespace lumaset
