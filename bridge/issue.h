#pragma once
// issue<Cmd::x>(args...): issues one row of the command table, with the arguments checked against
// the row's format at compile time, and encoded from the row's layout worked out at compile time.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "bridge/command_table.h"
#include "bridge/executor.h"
#include "bridge/host_interface.h"
#include "bridge/scheduler.h"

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

// A row's fixed bytes and the place of each argument, worked out once at compile time.
template <Cmd id>
struct Layout {
  static constexpr CommandDesc row = command(id);
  static constexpr std::size_t length = encodedLength(row);
  static constexpr std::array<std::uint8_t, length> fixed = fixedBytesOf<length>(row);
  static constexpr std::array<ArgumentPlace, argumentCount(row)> places = argumentPlacesOf<argumentCount(row)>(row);
};

// At most 8 characters, zeros after a shorter text and no terminator after a longer one: exactly
// the fixed-width field strncpy is made for, and the C library's copies faster than a loop that
// tests each byte (a text may not be read beyond its end).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#endif
inline void putName(std::uint8_t* out, const char* text) {
  std::strncpy(reinterpret_cast<char*>(out), text, kNameSize);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Argument I goes to its place: a value into the buffer, a variable's value into its local slot.
template <Cmd id, std::size_t I, typename T>
void put(T value) {
  constexpr ArgumentPlace place = Layout<id>::places[I];
  std::uint8_t* out = commandBuffer.data() + place.offset;
  if constexpr (place.letter == 'i') {
    const auto integer = static_cast<std::int32_t>(value);
    std::memcpy(out, &integer, 4);
  } else if constexpr (place.letter == 'f') {
    const auto real = static_cast<float>(value);
    std::memcpy(out, &real, 4);
  } else if constexpr (place.letter == 's') {
    putName(out, value);
  } else {
    std::uint32_t word;
    std::memcpy(&word, value, 4);
    setLocalSlot(currentHostScript, place.slot, word);
  }
}

// After the host has run the command, every variable gets what its slot holds.
template <Cmd id, std::size_t I, typename T>
void takeBack(T value) {
  constexpr ArgumentPlace place = Layout<id>::places[I];
  if constexpr (place.letter == 'v') {
    const std::uint32_t word = localSlot(currentHostScript, place.slot);
    std::memcpy(value, &word, 4);
  }
}

template <Cmd id, std::size_t... I, typename... Args>
std::uint32_t issueInOnePass(std::index_sequence<I...>, Args... args) {
  std::memcpy(commandBuffer.data(), Layout<id>::fixed.data(), Layout<id>::length);
  (put<id, I>(args), ...);
  const std::uint32_t flag = executeOnTwin();
  (takeBack<id, I>(args), ...);
  return flag;
}

}  // namespace detail

// Does what issueCommand does, with the row's layout known at compile time: the fixed bytes in
// one copy, then each argument at its place.
template <Cmd id, typename... Args>
inline std::uint32_t issue(Args... args) {
  static constexpr char letters[] = {detail::letterFor<Args>()..., '\0'};
  static_assert(detail::argumentsMatch<id>(letters, sizeof...(Args)), "arguments do not match the command's format");
  ScriptThread* const claimed = claimCommand();
  if (claimed == &strayMark) return 0;  // an ending thread issues nothing
  const std::uint32_t flag = detail::issueInOnePass<id>(std::index_sequence_for<Args...>{}, args...);
  endCommand(claimed);
  return flag;
}

}  // namespace lumaset
