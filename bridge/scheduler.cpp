#include "bridge/scheduler.h"

#include <cstdlib>
#include <type_traits>

#include "bridge/executor.h"
#include "bridge/hooks.h"
#include "bridge/issue.h"
#include "bridge/report.h"

namespace lumaset {

ScriptThread threadList{};
std::int32_t nextThreadId = 1;
HostScript* currentHostScript = nullptr;
std::uint8_t scriptsStarted = 0;
std::uint8_t scriptsTerminating = 0;
std::uint8_t markerWanted = 1;
ScriptThread* overdueThread = nullptr;
StartFailures startFailures{};
std::uint32_t outOfMemoryEnds = 0;
std::uint32_t commandsLetGoInFlight = 0;
std::atomic<std::uint32_t> commandWaitOutSlices{0};
std::uint32_t eventRefusalStops = 0;
StandbyThread* standbyThreads[kStandbyThreads]{};
std::atomic<ScriptThread*> turnHolder{nullptr};
ScriptThread strayMark{nullptr, nullptr, 0, nullptr, nullptr, nullptr, Turn::failed, false, nullptr, nullptr, nullptr};

// A process may end at any moment, its other threads still blocked in their waits or starting up:
// nothing of the system's own storage is destroyed at exit, so nothing a thread reads goes away.
static_assert(std::is_trivially_destructible_v<ScriptThread> && std::is_trivially_destructible_v<StandbyThread>);
static_assert(std::is_trivially_destructible_v<StartFailures>);

namespace {

FirstScript firstScript = nullptr;
ScriptsEnded scriptsEnded = nullptr;

// A script thread that could not be cut off may run for as long as the process does.
bool threadsForgotten = false;
// A thread left because memory ran out, and may still be on its way out until the next end of
// every script thread.
bool threadLeftOutOfMemory = false;
// A thread to be made ahead could not be created: said when a start has to make its own, not
// among attachment's words.
bool standbyThreadRefused = false;

// Who may be calling once the host has the turn back (see turnHolder).
ScriptThread* restingHolder() {
  return overdueThread != nullptr || threadsForgotten || threadLeftOutOfMemory ? &strayMark : nullptr;
}

// A signal that the other side waits for without a time-out, or would wait out its limit for: a
// refused one is tried once more, so that one refusal of the system loses no turn. False when
// both were refused.
bool signal(platform::Event event) { return platform::setEvent(event) || platform::setEvent(event); }

// A wait without a time-out ends only when signalled; one the system fails at once is waited
// again, a few times. False when every try failed.
constexpr int kWaitTries = 3;
bool awaitSignal(platform::Event event) {
  for (int tries = 0; tries < kWaitTries; ++tries)
    if (platform::waitEvent(event, platform::kWaitForever)) return true;
  return false;
}

void issueWait(std::uint32_t ms) { issue<Cmd::wait>(static_cast<std::int32_t>(ms)); }
void issueStartThread(std::int32_t id) { issue<Cmd::startThread>(id); }

template <typename Visit>
void forEachRecord(Visit visit) {
  if (threadList.next == nullptr) return;  // no run since attachment
  ScriptThread* record = &threadList;
  do {
    ScriptThread* following = record->next;
    visit(record);
    record = following;
  } while (record != &threadList);
}

// Of a record, or of a standby that holds its handles.
template <typename Holder>
void closeHandles(Holder* holder) {
  if (holder->osThread != nullptr) platform::closeThread(holder->osThread);
  if (holder->wakeEvent != nullptr) platform::closeEvent(holder->wakeEvent);
  if (holder->doneEvent != nullptr) platform::closeEvent(holder->doneEvent);
  holder->osThread = holder->wakeEvent = holder->doneEvent = nullptr;
}

void releaseRecord(ScriptThread* record) {
  if (record->releaseOwned != nullptr) record->releaseOwned(record->owned);
  record->owned = nullptr;
  record->releaseOwned = nullptr;
  delete std::exchange(record->madeAhead, nullptr);
  closeHandles(record);
}

bool createEvents(ScriptThread* record) {
  record->wakeEvent = platform::createEvent();
  record->doneEvent = platform::createEvent();
  if (record->wakeEvent != nullptr && record->doneEvent != nullptr) return true;
  ++startFailures.events;
  reportStartFailureOnce(true);
  closeHandles(record);
  return false;
}

// A standby's thread waits to be given its script and record, then runs the script as a thread
// started for that record would. One whose wait keeps failing reads nothing and ends; taken
// later, it is a thread that ended without a word, and the host stops the scripts.
unsigned long LUMASET_THREAD_ENTRY runStandby(void* parameter) {
  auto* standby = static_cast<StandbyThread*>(parameter);
  standby->waiting.store(true);
  if (!awaitSignal(standby->wakeEvent)) {
    standby->waiting.store(false);
    return 0;
  }
  return standby->entry(standby->record);
}

StandbyThread* makeStandby() {
  auto* standby = tryMake<StandbyThread>();
  if (standby == nullptr) return nullptr;
  standby->wakeEvent = platform::createEvent();
  standby->doneEvent = platform::createEvent();
  if (standby->wakeEvent != nullptr && standby->doneEvent != nullptr)
    standby->osThread = platform::createThread(&runStandby, standby);
  if (standby->osThread != nullptr) return standby;
  if (standby->wakeEvent != nullptr && standby->doneEvent != nullptr) standbyThreadRefused = true;
  closeHandles(standby);
  delete standby;
  return nullptr;
}

unsigned long LUMASET_THREAD_ENTRY endAtOnce(void*) { return 0; }

StandbyThread* takeStandby() {
  for (StandbyThread*& slot : standbyThreads)
    if (slot != nullptr) return std::exchange(slot, nullptr);
  return nullptr;
}

// The record takes over the standby's events and thread. A standby that waits already is where a
// new thread signals ready: it needs no hand-shake, and the wake of its twin's first step starts
// it on the entry straight into its first turn, without a call to the system inside this step.
// One still starting up is woken now and goes through the hand-shake as a new thread does. Either
// way the standby goes with the record.
void adopt(ScriptThread* record, StandbyThread* standby, platform::ThreadEntry entry) {
  record->madeAhead = standby;
  record->wakeEvent = standby->wakeEvent;
  record->doneEvent = standby->doneEvent;
  record->osThread = standby->osThread;
  standby->entry = entry;
  standby->record = record;
  if (standby->waiting.load()) {
    record->turn = Turn::idle;
    return;
  }
  record->turn = Turn::starting;
  // Never woken, it would never get ready: the host stops the scripts when it next looks.
  if (!signal(standby->wakeEvent)) record->turn = Turn::refused;
}

// Gives the record its events and its running thread on the entry: a standby's when one is
// left, new ones otherwise. False, with the failure counted and nothing held, when they cannot
// be created.
bool launch(ScriptThread* record, platform::ThreadEntry entry) {
  if (StandbyThread* standby = takeStandby()) {
    adopt(record, standby, entry);
    return true;
  }
  if (standbyThreadRefused) reportStandbyFailureOnce();
  record->turn = Turn::starting;
  if (!createEvents(record)) return false;
  record->osThread = platform::createThread(entry, record);
  if (record->osThread != nullptr) return true;
  ++startFailures.threads;
  reportStartFailureOnce(false);
  closeHandles(record);
  return false;
}

// The head alone, linked to itself, owning nothing; the records after it are forgotten.
void resetHead(std::int32_t id) {
  threadList.next = threadList.prev = &threadList;
  threadList.id = id;
  threadList.wakeEvent = threadList.doneEvent = threadList.osThread = nullptr;
  threadList.turn = Turn::failed;
  threadList.owned = nullptr;
  threadList.releaseOwned = nullptr;
  threadList.madeAhead = nullptr;
}

// Leaves for good: nothing more of the thread's script runs (see platform::exitThread).
void leave() { platform::exitThread(); }

// The system refuses this thread's events for good: it leaves, and tells the host so through its
// turn alone, since it may not hold the turn (see `refused`).
void leaveRefused(ScriptThread* self) {
  Turn now = self->turn.load();
  while ((now == Turn::idle || now == Turn::running || now == Turn::overdue) &&
         !self->turn.compare_exchange_weak(now, Turn::refused)) {
  }
  leave();
}

// On the host thread, once it sees a thread refused: said once, and no step wakes a thread again
// until a shutdown or a fresh start ends them all.
void stopOnEventsRefused() {
  if (scriptsTerminating != 0) return;
  reportEventsRefusedOnce();
  ++eventRefusalStops;
  scriptsTerminating = 1;
}

// A thread that has left (refused), or whose thread has ended without a word: one made ahead whose
// wait for its script the system kept refusing. True once the scripts are stopped for it.
bool stopIfRefused(ScriptThread* thread) {
  const bool gone = thread->turn.load() == Turn::refused ||
                    (thread->osThread != nullptr && platform::waitThread(thread->osThread, 0));
  if (gone) stopOnEventsRefused();
  return gone;
}

// Blocks until the host steps the twin; false when the thread is to end instead. A wake that the
// host gave up waiting on before this thread got to run (its wait ran out or failed) finds the
// thread overdue: it hands the turn back untouched and waits to be stepped again.
bool awaitTurn(ScriptThread* self) {
  for (;;) {
    const bool woken = awaitSignal(self->wakeEvent);
    Turn now = self->turn.load();
    if (now == Turn::running) return true;
    if (!woken && now != Turn::ending) leaveRefused(self);
    if (now != Turn::overdue || !self->turn.compare_exchange_strong(now, Turn::idle)) break;
    if (!signal(self->doneEvent)) leaveRefused(self);
  }
  leave();
  return false;
}

// Hands the turn back to the host, which waits for it or polls for it if it gave up waiting;
// false when the thread is to end instead.
bool handBack(ScriptThread* self) {
  Turn now = self->turn.load();
  while (now == Turn::running || now == Turn::overdue) {
    if (self->turn.compare_exchange_weak(now, Turn::idle)) {
      if (!signal(self->doneEvent)) leaveRefused(self);
      return true;
    }
  }
  leave();
  return false;
}

// An overdue thread that handed back (it is idle) whose signal the host's look did not find: its
// signal is on its way and is waited for, bounded. Not found then, or refused by the thread, the
// system refuses the events: the scripts stop.
bool handedBackUnheard(ScriptThread* thread) {
  const Turn now = thread->turn.load();
  if (now == Turn::idle && platform::waitEvent(thread->doneEvent, handBackLimitMs())) return true;
  if (now == Turn::idle) stopOnEventsRefused();
  else stopIfRefused(thread);
  return false;
}

// True once the overdue thread, if any, has handed back; its late doneEvent is consumed here so
// that the next resume waits for a fresh hand-back.
bool overdueHandedBack() {
  if (overdueThread == nullptr) return true;
  if (!platform::waitEvent(overdueThread->doneEvent, 0) && !handedBackUnheard(overdueThread)) return false;
  overdueThread = nullptr;
  turnHolder = restingHolder();
  return true;
}

// How often the host looks whether a command it waits out has ended.
constexpr std::uint32_t kCommandSliceMs = 5;

// The host gave up on a thread (it is overdue now, and starts no command): waits out a command
// under way, in short slices of a wait for its hand-back, for the limit once more. True when the
// thread handed back meanwhile. One still in its command after that is let go on in flight: the
// host's own progress cannot wait longer, and the report says so, once.
bool waitOutCommand(ScriptThread* thread) {
  platform::flushOtherThreadsWrites();
  const std::uint32_t slices = handBackLimitMs() / kCommandSliceMs + 1;
  for (std::uint32_t slice = 0; thread->commanding.load(std::memory_order_acquire); ++slice) {
    if (slice == slices) {
      ++commandsLetGoInFlight;
      reportCommandLetGoOnce();
      return false;
    }
    commandWaitOutSlices.fetch_add(1, std::memory_order_relaxed);
    if (platform::waitEvent(thread->doneEvent, kCommandSliceMs)) return true;
  }
  return false;
}

void awaitHandBack(ScriptThread* thread) {
  if (platform::waitEvent(thread->doneEvent, handBackLimitMs())) return;
  Turn expected = Turn::running;
  if (thread->turn.compare_exchange_strong(expected, Turn::overdue)) {
    if (!waitOutCommand(thread)) overdueThread = thread;
    return;
  }
  // It handed back just as the wait ran out: its signal is on its way. Or it has left, refused.
  if (stopIfRefused(thread)) return;
  if (!platform::waitEvent(thread->doneEvent, handBackLimitMs())) overdueThread = thread;
}

// A new thread tells the host when it has reached its first wait, so that it is never woken (or
// ended) while it is still starting up and may hold the runtime's locks. Its creator does not wait
// for that: the host does, bounded, at the new twin's first step, by which time the thread has
// mostly long been ready. If the signal is late the host goes on without it, and the thread
// signals nobody: the host leaves its twin alone until it is ready. The overdue gate is never
// involved.
void awaitFirstWait(ScriptThread* record) {
  const Turn now = record->turn.load();
  if (now != Turn::starting && now != Turn::ready) return;
  if (!platform::waitEvent(record->doneEvent, handBackLimitMs())) {
    Turn expected = Turn::starting;
    if (record->turn.compare_exchange_strong(expected, Turn::startingUnwatched)) return;
    platform::waitEvent(record->doneEvent, handBackLimitMs());  // it got ready just now: on its way
  }
  record->turn = Turn::idle;  // only the host leaves ready, and the thread waits meanwhile
}

// Wakes a thread that waits; a busy or starting one sees the mark at its next command or wait.
void endThread(ScriptThread* record) {
  const Turn was = record->turn.exchange(Turn::ending);
  if (was == Turn::idle || was == Turn::ready) signal(record->wakeEvent);
}

// Waits, bounded, for an ending thread to be gone; cuts off one that does not come back. The
// record of one that may still run is left alone for good.
template <typename Holder>
bool awaitEnd(Holder* holder) {
  if (holder->osThread == nullptr) return true;
  if (platform::waitThread(holder->osThread, handBackLimitMs())) return true;
  return platform::terminateThread(holder->osThread);
}

// A standby's handles, kept apart from the standby, which its thread frees once woken.
struct StandbyHandles {
  platform::Event wakeEvent;
  platform::Event doneEvent;
  platform::Thread osThread;
};

void link(ScriptThread* record) {
  record->next = threadList.next;
  record->prev = &threadList;
  threadList.next->prev = record;
  threadList.next = record;
}

// Frees every record after the head, and the head's handles and belongings; all their threads
// have ended.
void releaseRecords(bool headGone) {
  forEachRecord([](ScriptThread* record) {
    if (record == &threadList) return;
    releaseRecord(record);
    delete record;
  });
  if (headGone) releaseRecord(&threadList);
  resetHead(threadList.id);
}

}  // namespace

void setFirstScript(FirstScript script) { firstScript = script; }
void setScriptsEnded(ScriptsEnded listener) { scriptsEnded = listener; }

std::uint32_t onScriptStep(HostScript* record) {
  if (!overdueHandedBack()) return 1;
  currentHostScript = record;
  if (scriptsStarted == 0) {
    scriptsStarted = 1;
    if (firstScript != nullptr) firstScript();
  } else {
    resumeScriptThread();
  }
  return 1;
}

void resumeScriptThread() {
  ScriptThread* thread = findScriptThread(static_cast<std::int32_t>(instructionField(currentHostScript)));
  if (thread == nullptr) return;
  awaitFirstWait(thread);
  Turn expected = Turn::idle;
  if (!thread->turn.compare_exchange_strong(expected, Turn::running)) {
    if (expected == Turn::refused || expected == Turn::startingUnwatched) stopIfRefused(thread);
    return;  // not ready yet
  }
  if (restingHolder() == nullptr) turnHolder = thread;  // else each caller finds itself
  if (!signal(thread->wakeEvent)) {
    turnHolder = restingHolder();
    thread->turn = Turn::idle;
    stopOnEventsRefused();
    return;
  }
  awaitHandBack(thread);
  turnHolder = restingHolder();
}

namespace {

ScriptThread* callerOf(ScriptThread* holder) {
  return holder == &strayMark ? static_cast<ScriptThread*>(platform::threadSlot()) : holder;
}

// The turn of an overdue thread goes back to the host; true once the thread is stepped again.
bool handBackOverdue(ScriptThread* self, Turn now) {
  if (self->turn.compare_exchange_strong(now, Turn::idle)) {
    signal(self->doneEvent);
    return awaitTurn(self);
  }
  return true;  // it changed meanwhile: looked at again
}

}  // namespace

bool claimTurnWhenNotRunning(ScriptThread* holder) {
  ScriptThread* const self = callerOf(holder);
  if (self == nullptr) return true;  // the host thread
  for (;;) {
    const Turn now = self->turn.load();
    if (now == Turn::running) return true;
    if (now != Turn::overdue) break;
    if (!handBackOverdue(self, now)) return false;
  }
  leave();
  return false;
}

ScriptThread* claimCommandWhenNotRunning(ScriptThread* holder) {
  ScriptThread* const self = callerOf(holder);
  if (self == nullptr) return nullptr;  // the host thread
  for (;;) {
    self->commanding.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const Turn now = self->turn.load(std::memory_order_acquire);
    if (now == Turn::running) return self;
    self->commanding.store(false, std::memory_order_release);
    if (now != Turn::overdue) break;
    if (!handBackOverdue(self, now)) return &strayMark;
  }
  leave();
  return &strayMark;
}

void startScriptThread(platform::ThreadEntry entry) {
  if (!claimTurn()) return;
  auto* record = tryMake<ScriptThread>();
  if (record == nullptr) {
    ++startFailures.threads;
    reportStartFailureOnce(false);
    return;
  }
  if (!launch(record, entry)) {
    delete record;
    return;
  }
  record->id = ++nextThreadId;
  link(record);
  issueStartThread(record->id);
}

void initThreadList() {
  releaseRecords(true);
  resetHead(nextThreadId);
  setInstructionField(currentHostScript, static_cast<std::uint32_t>(threadList.id));
}

void startHeadScriptThread(platform::ThreadEntry entry) {
  if (!launch(&threadList, entry)) threadList.turn = Turn::failed;
}

void prepareStandbyThreads() {
  standbyThreadRefused = false;
  for (StandbyThread*& slot : standbyThreads) {
    if (slot != nullptr) continue;
    slot = makeStandby();
    if (slot == nullptr) return;  // what cannot be made now is made when a thread starts
  }
}

void retireStandbyThreads() {
  for (StandbyThread*& slot : standbyThreads) {
    if (slot == nullptr) continue;
    StandbyThread* const standby = std::exchange(slot, nullptr);
    StandbyHandles held{standby->wakeEvent, standby->doneEvent, standby->osThread};
    standby->entry = &endAtOnce;
    standby->record = nullptr;
    signal(held.wakeEvent);  // it ends
    // As with an ending script thread: one that neither ends nor can be cut off may still wait
    // on its events and read its standby, which stay.
    if (!awaitEnd(&held)) continue;
    closeHandles(&held);
    delete standby;
  }
}

void replaceStandbyThreads() {
  retireStandbyThreads();
  prepareStandbyThreads();
}

void terminateAllScriptThreads() {
  if (scriptsStarted == 0) return;
  scriptsTerminating = 1;
  // Every thread is told to end and may run until it has: each finds out for itself.
  turnHolder = &strayMark;
  // An overdue thread may be in the middle of linking a record: it leaves before the list is
  // walked.
  bool allGone = true;
  if (overdueThread != nullptr) {
    endThread(overdueThread);
    allGone = awaitEnd(overdueThread);
    overdueThread = nullptr;
  }
  forEachRecord(&endThread);
  forEachRecord([&allGone](ScriptThread* record) { allGone = awaitEnd(record) && allGone; });
  // What a thread that may still run uses is never freed, only forgotten (only the portable
  // stand-in can leave one running; Win32 cuts it off).
  if (allGone) releaseRecords(true);
  else resetHead(threadList.id);
  threadsForgotten = threadsForgotten || !allGone;
  threadLeftOutOfMemory = false;
  turnHolder = restingHolder();
}

void endOnOutOfMemory(ScriptThread* self) {
  // Only a script thread can be left; the host's own thread cannot, and none of its calls makes
  // an object this way.
  if (platform::threadSlot() != self) std::abort();
  // An overdue thread waits for its turn first; an ending one leaves here.
  if (claimTurn()) {
    reportOutOfMemoryOnce();
    ++outOfMemoryEnds;
    scriptsTerminating = 1;
    threadLeftOutOfMemory = true;
    turnHolder = &strayMark;  // from the hand-back on, this thread runs beside the host
    if (self->turn.exchange(Turn::ending) == Turn::running) signal(self->doneEvent);
    leave();
  }
  // Only the portable stand-in's unwinding of a leaving thread gets here, from a destructor that
  // makes an object; there is nothing to go on with.
  std::abort();
}

void yieldFor(ScriptThread* self, std::uint32_t ms) {
  issueWait(ms);
  if (handBack(self)) awaitTurn(self);
}

void waitForFirstWake(ScriptThread* self) {
  platform::setThreadSlot(self);
  Turn now = self->turn.load();
  for (;;) {
    if (now == Turn::starting && self->turn.compare_exchange_weak(now, Turn::ready)) {
      signal(self->doneEvent);  // the twin's first step waits for this
      break;
    }
    if (now == Turn::startingUnwatched && self->turn.compare_exchange_weak(now, Turn::idle)) break;
    if (now != Turn::starting && now != Turn::startingUnwatched) break;
  }
  if (now == Turn::starting || now == Turn::startingUnwatched) {
    awaitTurn(self);
    return;
  }
  // A standby taken while it waited: the wake that started it was its first turn's (or its end).
  claimTurnWhenNotRunning(self);
}

void onScriptShutdown() {
  terminateAllScriptThreads();
  // No thread of the system outlives the shutdown: a game that exits next finds none of ours
  // starting up or waiting. A fresh start makes new ones.
  retireStandbyThreads();
  // Stopped in every state: a shutdown before the first step leaves nothing to run either.
  scriptsStarted = 1;
  scriptsTerminating = 1;
  if (scriptsEnded != nullptr) scriptsEnded();
}

void onScriptReset() {
  if (scriptsStarted != 0) {
    terminateAllScriptThreads();
    scriptsTerminating = 0;
    scriptsStarted = 0;
    markerWanted = 1;
    if (scriptsEnded != nullptr) scriptsEnded();
  }
  replaceStandbyThreads();
}

}  // namespace lumaset
