#pragma once
// The command executor: one host command at a time, encoded into commandBuffer by issue<Cmd::x>
// (issue.h), is executed by the host's own processCommand on the record of the script being
// stepped. The bytes of an encoded command are drawn in wire_format.h.
#include <array>
#include <cstddef>
#include <cstdint>

#include "bridge/host_interface.h"
#include "bridge/scheduler.h"
#include "bridge/wire_format.h"

namespace lumaset {

using CommandBuffer = std::array<std::uint8_t, kCommandBufferSize>;
extern CommandBuffer commandBuffer;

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

}  // namespace lumaset
