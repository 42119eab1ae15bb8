#pragma once
// Turn-taking between the host's script thread and the system's script threads.
//
// Each script thread is paired with one host script, its twin, whose instruction field holds the
// thread's id between commands. Who holds the turn:
//   - the host thread, in every hook, and while the first script runs inside the first step;
//   - a script thread from the moment the host steps its twin and sets its wakeEvent until it
//     hands back by setting its doneEvent. The host thread is blocked on that doneEvent
//     meanwhile, and every other script thread on its wakeEvent.
// Only the holder of the turn touches currentHostScript, the command buffer, the flags and the
// list, so none of them is locked. Each record's `turn` says where its thread stands; it is the
// one word both sides write, and every change of hands goes through it before the event that
// carries it, so each doneEvent signal answers exactly one wait:
//
//   starting -> ready          the new thread reached its first wait and signals doneEvent. Its
//                              creator never waits for that: the twin's first step does, bounded,
//                              and consumes the signal (ready -> idle) before it wakes the thread
//   starting -> startingUnwatched   the first step gave up waiting; the thread goes on to idle
//                              without a signal, and until then the host leaves its twin alone
//   idle from the start        a thread made ahead (StandbyThread) that already waits when it is
//                              taken: no hand-shake; the wake of its twin's first step starts
//                              it on its script, in its first turn
//   idle -> running            the host steps the twin and sets wakeEvent
//   running -> idle            the thread hands back: doneEvent
//   running -> overdue         the host gave up waiting (the hand-back limit ran out, or its wait
//                              was refused). Until its late hand-back (overdue -> idle, doneEvent)
//                              no step wakes any thread. An overdue thread hands back before its
//                              next command instead of issuing it (or at once, when the host gave
//                              up before its wake reached it), and waits to be stepped again. A
//                              command already under way when the host gives up is waited out
//                              (see `commanding`), so the thread never runs the host's script
//                              code beside the host thread; only one that outlasts the limit
//                              twice over is let go on in flight, the one case said in the report.
//   any -> ending              a shutdown or fresh start. The thread leaves as soon as it sees
//                              it: woken from its wait, or at its next command or wait, without
//                              touching anything shared; the host waits for it, bounded, and
//                              cuts off only a thread that never comes back.
//   failed                     its events or its thread could not be created; never woken.
//   idle or running -> refused  the system refused the thread's events every time it tried (a
//                              wait failed thrice, a signal twice): the thread has left, and
//                              the host, when it next looks at it, says so once and stops the
//                              system's scripts, as when memory runs out.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "bridge/host_interface.h"
#include "platform/platform.h"

namespace lumaset {

struct StandbyThread;

enum class Turn : std::uint8_t { starting, startingUnwatched, ready, idle, running, overdue, ending, failed, refused };

struct ScriptThread {
  ScriptThread* next;
  ScriptThread* prev;
  std::int32_t id;
  platform::Event wakeEvent;
  platform::Event doneEvent;
  platform::Thread osThread;
  std::atomic<Turn> turn;
  // Set by the thread itself for the length of each command it issues, and only read by the host,
  // so a command costs no locked operation: the thread sets it and then reads `turn` with plain
  // accesses, and the host, when it gives up, changes `turn` and then makes every other thread's
  // writes visible (platform::flushOtherThreadsWrites) before it reads this. Either the thread sees
  // `overdue` and issues nothing, or the host sees the command under way and waits it out.
  std::atomic<bool> commanding;
  // What the thread owns for its whole life: released with the record once the thread has ended,
  // never by the thread itself, since an ended thread runs nothing more.
  void* owned;
  void (*releaseOwned)(void* owned);
  // The standby whose thread and events the record took, if any: its thread reads it once woken,
  // so it is released with the record, once that thread has ended.
  StandbyThread* madeAhead;
};

// The longest the host thread waits for a hand-back, and for an ending thread to be gone: the
// product's is always kHandBackLimitMs (hand_back_limit.cpp); only the test entry points
// shorten it (scheduler_testing.h). A command under way when the limit runs out is waited out
// for as long again.
std::uint32_t handBackLimitMs();
inline constexpr std::uint32_t kHandBackLimitMs = 1000;

// The head record is the intro thread's; new records are linked right after it.
extern ScriptThread threadList;
extern std::int32_t nextThreadId;
extern HostScript* currentHostScript;
extern std::uint8_t scriptsStarted;
extern std::uint8_t scriptsTerminating;
extern std::uint8_t markerWanted;
// The thread that has not handed back in time, if any.
extern ScriptThread* overdueThread;

// What went wrong starting script threads since attachment; the system goes on without them.
struct StartFailures {
  std::uint32_t events;   // an event could not be created
  std::uint32_t threads;  // a thread could not be created
};
extern StartFailures startFailures;
// Script threads ended since attachment because memory ran out (endOnOutOfMemory).
extern std::uint32_t outOfMemoryEnds;
// Commands the host let go on in flight since attachment: under way for twice the hand-back
// limit, so the host went on beside them.
extern std::uint32_t commandsLetGoInFlight;
// Slices of the host's wait-out of a command under way since attachment; read by other threads.
extern std::atomic<std::uint32_t> commandWaitOutSlices;
// Times the system's scripts stopped since attachment because the system kept refusing to set or
// wait on their events (stopOnEventsRefused).
extern std::uint32_t eventRefusalStops;

// A script thread made ahead, while the host steps no script: its events and its thread exist,
// and the thread waits for a record and a script. Creating a thread and two events costs the
// host hundreds of microseconds on some systems, more than all the commands of the step that
// starts it, so attachment and every fresh start make the threads a run will start, and a start
// inside a step takes one. Only when none is left (one could not be made) does a start create
// its own. A standby is never linked: it is no script thread until it is taken, and the next
// fresh start retires it if it never is. Its thread never frees it, since only the host knows
// when that thread has ended: a retired one is freed once its thread is gone, a taken one with
// the record that took it.
struct StandbyThread {
  platform::Event wakeEvent;
  platform::Event doneEvent;
  platform::Thread osThread;
  // Written before wakeEvent is set, which hands both over.
  platform::ThreadEntry entry;
  ScriptThread* record;
  // Set by the thread once it has started up and is about to wait.
  std::atomic<bool> waiting;
};
// A run starts two threads: the head and the one the head starts.
inline constexpr int kStandbyThreads = 2;
extern StandbyThread* standbyThreads[kStandbyThreads];
// Fills the empty standby places, on the host thread outside every step (attachment). Stops at
// the first that cannot be made, which counts as no failure yet.
void prepareStandbyThreads();
// Ends the standby threads left waiting, bounded as an ending script thread is, and empties their
// places: what is made ahead for one run is never taken in another.
void retireStandbyThreads();
// Every fresh start, the one before the first run too: the standby threads left are retired and
// new ones made for the next run.
void replaceStandbyThreads();

// The logic behind the script-step hook: runs the first script when the system is not started,
// otherwise resumes the stepped twin's thread. Always returns 1.
std::uint32_t onScriptStep(HostScript* record);
void resumeScriptThread();

// Every command looks up its twin: inline, as the head is found at once and the stage next.
inline ScriptThread* findScriptThread(std::int32_t id) {
  if (scriptsTerminating != 0) return nullptr;
  ScriptThread* record = &threadList;
  do {
    if (record->id == id) return record;
    record = record->next;
  } while (record != nullptr && record != &threadList);
  return nullptr;
}

// Called on a script thread: a new record and thread (a standby's when one is left), and the
// host's start-thread command for its twin, issued through the caller's own twin, without waiting
// for the thread to be ready. Nothing is linked or issued when the thread cannot be created.
void startScriptThread(platform::ThreadEntry entry);
// The first step of the first script: the head record, linked to itself, becomes the twin of the
// host script being stepped. Drops and releases the records a previous run left. The head gets
// its events with its thread.
void initThreadList();
// The last step of the first script: the head record's events and own thread (a standby's when
// one is left). Returns at once; the host waits for the thread to be ready at its twin's first
// step.
void startHeadScriptThread(platform::ThreadEntry entry);
// Ends every script thread (see `ending` above) and releases their records.
void terminateAllScriptThreads();

// A script thread's only way to wait: the host will not step its twin for ms (0: until its next
// pass), and the turn goes back to the host until the twin is stepped again.
void yieldFor(ScriptThread* self, std::uint32_t ms);
// The first action of every script thread entry: tells the host it is ready, then blocks until
// the host first steps its twin. A thread made ahead that waited when it was taken is in its
// first turn already, or ending, and tells nobody.
void waitForFirstWake(ScriptThread* self);
// Who may be calling, as the host sets it at every hand-off, so that a command finds out without
// asking the system which thread it runs on:
//   nullptr          the host thread holds the turn, and no script thread runs beside it
//   a record         the host woke that thread and waits for it: the caller is that thread
//   &strayMark       a script thread the host no longer waits for may still run (overdue, ending,
//                    or leaving because memory ran out): each caller finds its own record in its
//                    thread slot (the host thread has none)
extern std::atomic<ScriptThread*> turnHolder;
// Never running, so that a caller that finds it looks further.
extern ScriptThread strayMark;
[[gnu::cold]] bool claimTurnWhenNotRunning(ScriptThread* holder);

// Called before a script thread touches anything shared: true once it holds the turn (an overdue
// thread first hands back and waits to be stepped again). An ending thread leaves here; the call
// returns false only while its stack unwinds, and the caller then does nothing.
inline bool claimTurn() {
  ScriptThread* holder = turnHolder.load(std::memory_order_acquire);
  if (holder == nullptr || holder->turn.load(std::memory_order_acquire) == Turn::running) return true;
  return claimTurnWhenNotRunning(holder);
}

// As claimTurn, for a command: from a claim on until endCommand the host waits for the command to
// end rather than give up on the thread. Returns the issuing script thread's record, marked
// `commanding`; nullptr when the host thread issues the command; &strayMark when it is not to be
// issued (an ending thread's stack unwinds). Every command starts here, so the common case, the
// host thread or a running thread, is inline and plain accesses: two reads and a write, and the
// write that ends it.
[[gnu::cold]] ScriptThread* claimCommandWhenNotRunning(ScriptThread* holder);
inline ScriptThread* claimCommand() {
  ScriptThread* const holder = turnHolder.load(std::memory_order_acquire);
  if (holder == nullptr) return nullptr;
  holder->commanding.store(true, std::memory_order_relaxed);
  // Only the compiler is kept from moving the read above the write: the host's give-up makes the
  // write visible to it (see ScriptThread::commanding).
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (holder->turn.load(std::memory_order_acquire) == Turn::running) return holder;
  holder->commanding.store(false, std::memory_order_release);
  return claimCommandWhenNotRunning(holder);
}
inline void endCommand(ScriptThread* claimed) {
  if (claimed != nullptr) claimed->commanding.store(false, std::memory_order_release);
}

// The end of a script thread whose object cannot be made because memory has run out, the one
// way the system goes on without it: said once, the system's scripts stop (no step wakes a
// thread until a shutdown or a fresh start ends them all), the turn goes back to the host at
// once, and the thread leaves. Nothing of its script runs again.
[[noreturn]] void endOnOutOfMemory(ScriptThread* self);

namespace detail {
// A constructor that waits (a car waits for its model) may be left by a thread told to end; the
// portable stand-in unwinds it, and the storage goes back as a new-expression gives it back.
// Win32 never unwinds, and nothing is left to do here.
struct StorageUntilConstructed {
  void* storage;
  ~StorageUntilConstructed() {
    if (storage != nullptr) ::operator delete(storage);
  }
};

template <typename T, typename... Args>
T* construct(void* storage, Args&&... args) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  StorageUntilConstructed held{storage};
  T* object = new (storage) T(std::forward<Args>(args)...);
  held.storage = nullptr;
  return object;
}
}  // namespace detail

// A new T, released by delete, or nullptr when memory has run out.
template <typename T, typename... Args>
T* tryMake(Args&&... args) {
  void* storage = platform::allocate(sizeof(T));
  return storage == nullptr ? nullptr : detail::construct<T>(storage, std::forward<Args>(args)...);
}

// A new T for the script thread self, released by delete; when memory has run out, the thread
// ends instead (endOnOutOfMemory).
template <typename T, typename... Args>
T* makeOrEnd(ScriptThread* self, Args&&... args) {
  void* storage = platform::allocate(sizeof(T));
  if (storage == nullptr) endOnOutOfMemory(self);
  return detail::construct<T>(storage, std::forward<Args>(args)...);
}

// An object the calling script thread owns for its whole life, released with its record after
// the thread has ended. One per thread; a second replaces (and releases) the first.
template <typename T, typename... Args>
T& ownForLife(ScriptThread* self, Args&&... args) {
  if (self->releaseOwned != nullptr) self->releaseOwned(self->owned);
  self->releaseOwned = nullptr;
  T* object = makeOrEnd<T>(self, std::forward<Args>(args)...);
  self->owned = object;
  self->releaseOwned = [](void* owned) { delete static_cast<T*>(owned); };
  return *object;
}

// The script run by the first step after attachment or a fresh start: the world-setup script,
// handed in by the layer that knows it.
using FirstScript = void (*)();
void setFirstScript(FirstScript script);

// Called on the host's thread when the host ends its scripts or starts them afresh, once every
// script thread is gone: the layer above says so to whoever listens (the stage is gone until it
// begins again).
using ScriptsEnded = void (*)();
void setScriptsEnded(ScriptsEnded listener);

}  // namespace lumaset
