#include "bridge/scheduler_testing.h"

#include <atomic>

#include "bridge/scheduler.h"

namespace lumaset {

namespace {
// Read by the host thread at each bounded wait, set by a test between runs or while a script
// thread waits for the host to go on.
std::atomic<std::uint32_t> shortenedLimitMs{kHandBackLimitMs};
}  // namespace

std::uint32_t handBackLimitMs() { return shortenedLimitMs.load(std::memory_order_relaxed); }
void setHandBackLimitForTests(std::uint32_t ms) { shortenedLimitMs.store(ms, std::memory_order_relaxed); }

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
