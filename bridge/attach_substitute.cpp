/*
 * Points the shared host table at a substitute host's entry and script-space base.
 */
#include "bridge/attach.h"

#include "bridge/scheduler.h"

namespace lumaset {

void attachSubstituteHost(ProcessCommandFn processCommand, std::uintptr_t scriptSpaceBase) {
  hostAddresses.processCommand = reinterpret_cast<std::uintptr_t>(processCommand);
  hostAddresses.scriptSpaceBase = scriptSpaceBase;
  // Comes last, so the table is filled before new threads start.
  prepareStandbyThreads();
}

}  // namespace lumaset
