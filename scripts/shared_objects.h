#pragma once
// The objects every script shares, created by the world-setup script on each start of the system.
// They live in static storage and are rebuilt in place on every run, so a run after a fresh start
// replaces them without leaving the previous ones behind.
#include <cstdint>

#include "bridge/scheduler.h"
#include "commands/player.h"
#include "commands/script_control.h"
#include "commands/world.h"

namespace lumaset {

extern ScriptControl* sharedControl;
extern World* sharedWorld;
extern Player* sharedPlayer;

// While the host reports a fade running, hand the turn back for pollMs at a time.
void waitWhileFading(ScriptThread* self, std::uint32_t pollMs = 0);

}  // namespace lumaset
