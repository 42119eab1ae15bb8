#pragma once
// What only tests change in the scheduler; built into lumaset_testing, never into the DLL.
#include <cstdint>

namespace lumaset {

// Shortens (or restores) the host's hand-back limit, so that overruns take little real time.
void setHandBackLimitForTests(std::uint32_t ms);

// The standby threads waiting to be taken, and of those the ones whose thread has reached its
// wait.
int standbyThreadsWaiting();
int standbyThreadsStartedUp();
// Ends every waiting standby thread and empties its place, so that the next starts create their
// own threads, as they do when no standby could be made. On the host thread or on a thread that
// holds the turn.
void endStandbyThreadsForTests();

}  // namespace lumaset
