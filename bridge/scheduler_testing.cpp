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

namespace {
unsigned long LUMASET_THREAD_ENTRY endAtOnce(void*) { return 0; }
}  // namespace

void endStandbyThreadsForTests() {
  for (StandbyThread*& standby : standbyThreads) {
    if (standby == nullptr) continue;
    const platform::Thread thread = standby->osThread;
    const platform::Event wake = standby->wakeEvent;
    const platform::Event done = standby->doneEvent;
    standby->entry = &endAtOnce;
    standby->record = nullptr;
    standby = nullptr;
    platform::setEvent(wake);  // the thread frees its standby and ends
    platform::waitThread(thread, platform::kWaitForever);
    platform::closeThread(thread);
    platform::closeEvent(wake);
    platform::closeEvent(done);
  }
}

}  // namespace lumaset
