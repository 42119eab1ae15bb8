#include "bridge/scheduler_testing.h"

#include "bridge/scheduler.h"

namespace lumaset {

void setHandBackLimitForTests(std::uint32_t ms) { handBackLimitMs = ms; }

int standbyThreadsWaiting() {
  int waiting = 0;
  for (const StandbyThread* standby : standbyThreads) waiting += standby != nullptr ? 1 : 0;
  return waiting;
}

int standbyThreadsStartedUp() {
  int startedUp = 0;
  for (const StandbyThread* standby : standbyThreads) startedUp += standby != nullptr && standby->waiting.load() ? 1 : 0;
  return startedUp;
}

}  // namespace lumaset
