#pragma once
// One command as the world's handlers see it: its parameters by the names its row gives them, the record's variables
// behind its 'v' parameters, and the words for what each variable holds.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bridge/command_table.h"

#include "substitute/world_model.h"

namespace substitute {

// Where each command's named parameters stand, worked out from the rows once, at compile time.
inline constexpr auto kArgPlaces = [] {
  std::array<std::array<lumaset::arg_names::Place, lumaset::kArgCount>, lumaset::kCommandCount> places{};
  for (std::size_t i = 0; i < lumaset::kCommandCount; ++i) {
    const auto walk = lumaset::arg_names::walk(lumaset::commandTable[i], lumaset::commandArgNames[i]);
    for (std::size_t a = 0; a < lumaset::kArgCount; ++a) places[i][a] = walk.places[a];
  }
  return places;
}();

// "car 3": a handle in the world's words.
inline std::string named(const char* kind, std::int32_t handle) { return std::string(kind) + " " + std::to_string(handle); }

class WorldModel::Call {
  using Arg = lumaset::Arg;

 public:
  // A call that is not describing names nothing: it holds no words at all.
  Call(const DecodedCommand& command, CommandContext& context, bool describing)
      : command_(command), context_(context), describing_(describing) {
    if (describing_) names_.resize(command.count);
  }

  // Each parameter is read by the name its command's row gives it (bridge/command_table.h): a
  // name read as another letter or width than its own does not compile, and a handler that reads
  // a name its command's row does not give, or writes a variable the row does not mark as written
  // back, is a fault of the substitute host: the run stops there rather than read or write a
  // neighbouring parameter.
  template <Arg A>
  std::int32_t integer() const {
    static_assert(lumaset::arg(A).letter == 'i' && lumaset::arg(A).width == 1, "not an integer parameter");
    return param(at<A>(), 'i').integer;
  }
  template <Arg A>
  float real() const {
    static_assert(lumaset::arg(A).letter == 'f' && lumaset::arg(A).width == 1, "not a float parameter");
    return param(at<A>(), 'f').real;
  }
  template <Arg A>
  Vec3 point() const {
    static_assert(lumaset::arg(A).letter == 'f' && lumaset::arg(A).width == 3, "not a point parameter");
    const std::size_t i = at<A>();
    return {param(i, 'f').real, param(i + 1, 'f').real, param(i + 2, 'f').real};
  }
  template <Arg A>
  std::string name() const {
    static_assert(lumaset::arg(A).letter == 's', "not a name parameter");
    return param(at<A>(), 's').name.data();
  }
  // The handle or integer in the variable of a parameter. A handle looked up next is named after
  // this variable (nameRead).
  template <Arg A>
  std::int32_t variable() {
    static_assert(lumaset::arg(A).letter == 'v', "not a variable parameter");
    lastRead_ = at<A>();
    return static_cast<std::int32_t>(context_.slot(param(lastRead_, 'v').slot));
  }
  // Names the variable read last ("car 3", of the kind given), when it holds that handle.
  void nameRead(std::int32_t handle, const char* kind) {
    if (lastRead_ < names_.size() && static_cast<std::int32_t>(context_.slot(command_[lastRead_].slot)) == handle &&
        names_[lastRead_].empty())
      names_[lastRead_] = named(kind, handle);
  }
  // Writes a new handle into a variable the host writes back, and names it after its kind.
  template <Arg A>
  void setHandle(std::int32_t handle, const char* kind) {
    setVariable<A>(handle);
    if (describing_) names_[at<A>()] = named(kind, handle);
  }

  std::vector<std::string> takeNames() { return std::move(names_); }
  template <Arg A>
  void setVariable(std::int32_t value) {
    setSlot<A>(static_cast<std::uint32_t>(value));
  }
  template <Arg A>
  void setVariable(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    setSlot<A>(bits);
  }
  std::size_t count() const { return command_.count; }
  lumaset::Cmd command() const { return command_.info->id; }
  std::string_view commandName() const { return command_.info->name; }
  std::uint32_t now() const { return context_.now(); }

 private:

  std::size_t row() const { return static_cast<std::size_t>(command()); }
  template <Arg A>
  const lumaset::arg_names::Place& placeOf() const {
    return kArgPlaces[row()][static_cast<std::size_t>(A)];
  }
  template <Arg A>
  std::size_t at() const {
    if (!placeOf<A>().found) unnamed(lumaset::arg(A).name);
    return placeOf<A>().position;
  }
  template <Arg A>
  void setSlot(std::uint32_t value) {
    static_assert(lumaset::arg(A).letter == 'v', "not a variable parameter");
    const std::size_t i = at<A>();
    if (!placeOf<A>().writtenBack) unnamed(std::string(1, lumaset::kWrittenBack).append(lumaset::arg(A).name));
    context_.setSlot(param(i, 'v').slot, value);
  }
  [[noreturn]] void unnamed(std::string_view what) const {
    const std::string_view names = lumaset::commandArgNames[row()];
    std::fprintf(stderr, "substitute host: the %.*s handler reads or writes '%.*s', but the row names \"%.*s\"\n",
                 static_cast<int>(commandName().size()), commandName().data(), static_cast<int>(what.size()), what.data(),
                 static_cast<int>(names.size()), names.data());
    std::abort();
  }

  const Param& param(std::size_t i, char letter) const {
    if (i >= command_.count || command_[i].letter != letter) misread(i, letter);
    return command_[i];
  }
  [[noreturn]] void misread(std::size_t i, char letter) const {
    std::fprintf(stderr, "substitute host: the %.*s handler reads parameter %u as '%c', but the format is \"%.*s\"\n",
                 static_cast<int>(commandName().size()), commandName().data(), static_cast<unsigned>(i), letter,
                 static_cast<int>(command_.info->format.size()), command_.info->format.data());
    std::abort();
  }

  const DecodedCommand& command_;
  CommandContext& context_;
  bool describing_;
  std::vector<std::string> names_;  // one for each parameter, when describing
  std::size_t lastRead_ = SIZE_MAX;
};

// Floats in effect words and warnings carry two decimals; what rounds to zero reads 0.00, never
// -0.00.
inline double forWords(float value) { return std::fabs(value) < 0.005f ? 0.0 : static_cast<double>(value); }

inline std::string words(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", forWords(value));
  return text;
}

inline std::string words(Vec3 p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", forWords(p.x), forWords(p.y), forWords(p.z));
  return text;
}

}  // namespace substitute
