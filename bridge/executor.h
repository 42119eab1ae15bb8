#pragma once
// The command encoder and executor: one host command at a time is encoded into commandBuffer and
// executed by the host's own processCommand on the record of the script being stepped.
//
// Wire format, little-endian throughout:
//
//   opcode      u16
//   per 'i'     0x01  i32
//   per 'f'     0x06  f32
//   per 'v'     0x03  u16 k       k-th variable of the command, carried in local slot k
//   per 's'     8 bytes           the first 8 characters, 0x00-padded; no type byte, and no
//                                 terminator when the text has 8 or more characters
//   per 'z'     0x00              end of a variable-length argument list
//
// Any other format letter writes nothing and takes no argument.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumaset {

inline constexpr std::size_t kFormatSize = 14;  // up to 13 letters and a NUL

struct CommandDesc {
  std::uint16_t opcode;
  char format[kFormatSize];
};
static_assert(sizeof(CommandDesc) == 16, "command rows are 16 bytes");

inline constexpr std::size_t kCommandBufferSize = 256;
inline constexpr std::size_t kMaxVariables = kFormatSize - 1;
// The widest letter is 's' with 8 bytes, so no 13-letter format can overrun the buffer or the
// variable bindings.
static_assert(2 + 8 * (kFormatSize - 1) <= kCommandBufferSize);

using CommandBuffer = std::array<std::uint8_t, kCommandBufferSize>;
extern CommandBuffer commandBuffer;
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

// Encodes one command, has the host execute it on currentHostScript, copies every bound variable
// back and returns the condition flag. The twin's instruction field holds its thread id again
// afterwards.
std::uint32_t issueCommand(const CommandDesc& desc, std::span<const CommandArg> args);

template <typename... Args>
std::uint32_t issueCommand(const CommandDesc& desc, Args... args) {
  const CommandArg packed[] = {CommandArg(args)..., CommandArg(0)};
  return issueCommand(desc, std::span<const CommandArg>(packed, sizeof...(Args)));
}

// Points the instruction field at commandBuffer, calls processCommand and returns the flag.
std::uint32_t executeCommand();

// Encodes into commandBuffer without executing; returns the encoded length and the number of
// variables bound.
struct Encoded {
  std::size_t length;
  unsigned variables;
};
Encoded encodeCommand(const CommandDesc& desc, std::span<const CommandArg> args);

}  // namespace lumaset
