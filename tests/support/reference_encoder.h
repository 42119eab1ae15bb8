#pragma once
// The reference encoder: a command encoded letter by letter from its format at run time, into the
// system's commandBuffer, for any row of the table or one made up by a test. The system issues its
// commands through issue<Cmd::x> (bridge/issue.h), whose layout is worked out at compile time; the
// tests and the decoder fuzzer hold that and the substitute's decoder to this one. Never part of
// the DLL.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/executor.h"
#include "bridge/wire_format.h"

namespace lumaset {

// Room for a variable behind every letter of any format, not just the rows' four.
inline constexpr std::size_t kMaxVariables = kMaxFormatLetters;

extern std::array<void*, kMaxVariables> boundVariables;

// One argument of a command, in the order of its format letters: an integer for 'i', a number
// for 'f' (narrowed to a 32-bit float when encoded), a NUL-terminated string for 's' and the
// address of a 4-byte variable for 'v'.
class CommandArg {
 public:
  enum class Kind : std::uint8_t { integer, real, text, variable };

  constexpr CommandArg(std::int32_t value) : kind_(Kind::integer), integer_(value) {}
  constexpr CommandArg(double value) : kind_(Kind::real), real_(value) {}
  constexpr CommandArg(const char* text) : kind_(Kind::text), text_(text) {}
  constexpr CommandArg(std::int32_t* variable) : kind_(Kind::variable), variable_(variable) {}
  constexpr CommandArg(std::uint32_t* variable) : kind_(Kind::variable), variable_(variable) {}
  constexpr CommandArg(float* variable) : kind_(Kind::variable), variable_(variable) {}

  constexpr Kind kind() const { return kind_; }
  std::int32_t integer() const;
  float real() const;
  const char* text() const { return kind_ == Kind::text ? text_ : ""; }
  void* variable() const { return kind_ == Kind::variable ? variable_ : nullptr; }

 private:
  Kind kind_;
  union {
    std::int32_t integer_;
    double real_;
    const char* text_;
    void* variable_;
  };
};

// Encodes into commandBuffer without executing; returns the encoded length and the number of
// variables bound.
struct Encoded {
  std::size_t length;
  unsigned variables;
};
Encoded encodeCommand(const CommandDesc& desc, std::span<const CommandArg> args);

// Encodes one command, has the host execute it on currentHostScript, copies every bound variable
// back and returns the condition flag. The twin's instruction field holds its thread id again
// afterwards.
std::uint32_t issueCommand(const CommandDesc& desc, std::span<const CommandArg> args);

template <typename... Args>
std::uint32_t issueCommand(const CommandDesc& desc, Args... args) {
  const CommandArg packed[] = {CommandArg(args)..., CommandArg(0)};
  return issueCommand(desc, std::span<const CommandArg>(packed, sizeof...(Args)));
}

}  // namespace lumaset
