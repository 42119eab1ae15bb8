#pragma once
// One command as the world's handlers see it: its parameters by position, the record's variables
// behind its 'v' parameters, and the words for what each variable holds.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "substitute/world_model.h"

namespace substitute {

class WorldModel::Call {
 public:
  Call(const DecodedCommand& command, CommandContext& context)
      : command_(command), context_(context), names_(command.count) {}

  // Each parameter is read as what its command's format says it is: a handler that reads a
  // position its format gives another letter, or none, is a fault of the substitute host, and the
  // run stops there rather than hand back the bytes of a neighbouring parameter.
  std::int32_t integer(std::size_t i) const { return param(i, 'i').integer; }
  float real(std::size_t i) const { return param(i, 'f').real; }
  Vec3 point(std::size_t i) const { return {real(i), real(i + 1), real(i + 2)}; }
  std::string name(std::size_t i) const { return param(i, 's').name.data(); }
  // The handle or integer in the variable of parameter i. A handle looked up next is named after
  // this variable (nameRead).
  std::int32_t variable(std::size_t i) {
    lastRead_ = i;
    return static_cast<std::int32_t>(context_.slot(param(i, 'v').slot));
  }
  // Names the variable read last, when it holds the handle the words are for.
  void nameRead(std::int32_t handle, std::string words) {
    if (lastRead_ < names_.size() && static_cast<std::int32_t>(context_.slot(command_[lastRead_].slot)) == handle &&
        names_[lastRead_].empty())
      names_[lastRead_] = std::move(words);
  }
  // Writes a new handle into the variable of parameter i and names it.
  void setHandle(std::size_t i, std::int32_t handle, std::string words) {
    setVariable(i, handle);
    names_[i] = std::move(words);
  }
  std::vector<std::string> takeNames() { return std::move(names_); }
  void setVariable(std::size_t i, std::int32_t value) { context_.setSlot(param(i, 'v').slot, static_cast<std::uint32_t>(value)); }
  void setVariable(std::size_t i, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    context_.setSlot(param(i, 'v').slot, bits);
  }
  std::size_t count() const { return command_.count; }
  lumaset::Cmd command() const { return command_.info->id; }
  std::string_view commandName() const { return command_.info->name; }
  std::uint32_t now() const { return context_.now(); }

 private:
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
  std::vector<std::string> names_;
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
