#pragma once
// The command encoder and executor: one host command at a time is encoded into commandBuffer and
// executed by the host's own processCommand on the record of the script being stepped.
// The bytes of an encoded command are drawn in wire_format.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/host_interface.h"
#include "bridge/scheduler.h"
#include "bridge/wire_format.h"

namespace lumaset {

// Room for a variable behind every letter of any format, not just the rows' four.
inline constexpr std::size_t kMaxVariables = kMaxFormatLetters;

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
// afterwards. For a row known at compile time, issue<Cmd::x> (issue.h) does the same in one pass.
std::uint32_t issueCommand(const CommandDesc& desc, std::span<const CommandArg> args);

template <typename... Args>
std::uint32_t issueCommand(const CommandDesc& desc, Args... args) {
  const CommandArg packed[] = {CommandArg(args)..., CommandArg(0)};
  return issueCommand(desc, std::span<const CommandArg>(packed, sizeof...(Args)));
}

// Points the instruction field at commandBuffer, calls processCommand and returns the flag.
inline std::uint32_t executeCommand() {
  const auto buffer = reinterpret_cast<std::uintptr_t>(commandBuffer.data());
  setInstructionField(currentHostScript, static_cast<std::uint32_t>(buffer - hostAddresses.scriptSpaceBase));
  reinterpret_cast<ProcessCommandFn>(hostAddresses.processCommand)(currentHostScript);
  return conditionFlag(currentHostScript);
}

// Has the host execute the command encoded in commandBuffer, whose variables' values already
// stand in their local slots, and returns the flag; the twin's instruction field holds its
// thread id again afterwards. The caller copies the variables back. The twin is looked up while
// its field still holds the thread id, before the host moves it.
inline std::uint32_t executeOnTwin() {
  ScriptThread* twin = findScriptThread(static_cast<std::int32_t>(instructionField(currentHostScript)));
  const std::uint32_t flag = executeCommand();
  if (twin != nullptr) setInstructionField(currentHostScript, static_cast<std::uint32_t>(twin->id));
  return flag;
}

// Encodes into commandBuffer without executing; returns the encoded length and the number of
// variables bound.
struct Encoded {
  std::size_t length;
  unsigned variables;
};
Encoded encodeCommand(const CommandDesc& desc, std::span<const CommandArg> args);

}  // namespace lumaset
