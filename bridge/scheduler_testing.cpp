/*
 * Writes the scheduler's hand-back limit and counts its non-null standby places by reading them
 * live.
 */
#include "bridge/scheduler_testing.h"

#include "bridge/scheduler.h"

namespace lumaset {

void setHandBackLimitForTests(std::uint32_t ms) { handBackLimitMs = ms; }

int standbyThreadsLeft() {
  int left = 0;
  for (const StandbyThread* standby : standbyThreads) left += standby != nullptr ? 1 : 0;
  return left;
}

int standbyThreadsStartedUp() {
  int startedUp = 0;
  // The null test must come first: an empty place has no flag to load.
  for (const StandbyThread* standby : standbyThreads) startedUp += standby != nullptr && standby->waiting.load() ? 1 : 0;
  return startedUp;
}

}  // namespace lumaset
