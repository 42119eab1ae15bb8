#pragma once
// What only tests change in the scheduler; built into lumaset_testing, never into the DLL.
#include <cstdint>

namespace lumaset {

// Shortens (or restores) the host's hand-back limit, so that overruns take little real time.
void setHandBackLimitForTests(std::uint32_t ms);

// The standby threads left to be taken, and of those the ones whose thread has started up and
// reached its wait.
int standbyThreadsLeft();
int standbyThreadsStartedUp();

}  // namespace lumaset
