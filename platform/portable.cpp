// Portable stand-ins for the Win32 services, for the native build on the substitute host.
//
// Each event has its own lock; a set notifies one waiter after the lock is released, which is
// all an auto-reset event can release. A thread leaves by exitThread: a private exception that
// only the thread's own trampoline catches unwinds its stack, so nothing more of its script runs.
#if defined(_WIN32)
// The Windows simulator runs the system on these stand-ins too; its barrier is the kernel's own.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "platform/platform.h"
#include "platform/portable.h"

namespace lumaset::platform {
namespace {

struct PortableEvent {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  int waiters = 0;
};

struct PortableThread {
  ThreadEntry entry = nullptr;
  void* parameter = nullptr;
  std::atomic<bool> cutOff{false};  // terminateThread: leave at the next wait, or now if waiting
  std::atomic<PortableEvent*> waitingOn{nullptr};
  std::mutex mutex;
  std::condition_variable endedChanged;
  bool ended = false;
  int references = 2;  // the handle and the running thread
  bool letGo = false;  // under the start hold's lock: starts now, even while the hold is on
};

struct ThreadLeaving {};

thread_local PortableThread* currentThread = nullptr;
thread_local bool leaving = false;
thread_local void* slot = nullptr;
std::atomic<std::uint64_t> slotReads{0};
std::atomic<int> liveThreads{0};
std::atomic<int> eventFailures{0};
std::atomic<int> threadFailures{0};
// The hold on new threads' starts: those created while it is on wait for its release.
struct StartHold {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};
// Never destroyed: a thread still held may run while the process's exit destroys its objects.
StartHold& startHold = *new StartHold;
std::atomic<KeyStateSource> keySource{nullptr};
std::atomic<DebugOutputSink> debugSink{nullptr};
std::atomic<void*> debugContext{nullptr};
std::atomic<void*> keyContext{nullptr};
struct WaitCounts {
  std::atomic<std::uint64_t> made{0};
  std::atomic<std::uint64_t> timedOut{0};
};
WaitCounts eventWaits;
WaitCounts threadWaits;
std::atomic<bool> lateSignalArmed{false};

bool isBounded(std::uint32_t timeoutMs) { return timeoutMs != 0 && timeoutMs != kWaitForever; }

// What a bounded wait reports, counted.
bool countBounded(WaitCounts& counts, bool signalled) {
  counts.made.fetch_add(1);
  if (!signalled) counts.timedOut.fetch_add(1);
  return signalled;
}

std::array<std::atomic<std::uint64_t>, kServices> serviceCalls{};
std::atomic<int> armedService{-1};
std::atomic<std::uint64_t> armedCall{0};
std::atomic<bool> armedFailed{false};
std::atomic<bool> armedFromOn{false};

// Counts the call; true when it is the one armed to fail.
bool failsNow(Service service) {
  const std::uint64_t n = serviceCalls[static_cast<std::size_t>(service)].fetch_add(1) + 1;
  if (armedService.load() != static_cast<int>(service)) return false;
  if (armedCall.load() != n && (!armedFromOn.load() || n < armedCall.load())) return false;
  armedFailed = true;
  return true;
}

bool takeFailure(std::atomic<int>& failures) {
  int left = failures.load();
  while (left > 0)
    if (failures.compare_exchange_weak(left, left - 1)) return true;
  return false;
}

void release(PortableThread* thread) {
  bool last;
  {
    std::lock_guard lock(thread->mutex);
    last = --thread->references == 0;
  }
  if (last) delete thread;
}

// A thread whose end is awaited starts at once: the hold slows only starts that nobody waits on.
void letGo(PortableThread* thread) {
  std::lock_guard lock(startHold.mutex);
  thread->letGo = true;
  startHold.released.notify_all();
}

void runThread(PortableThread* thread, bool heldAtStart) {
  if (heldAtStart) {
    std::unique_lock lock(startHold.mutex);
    startHold.released.wait(lock, [thread] { return !startHold.held || thread->letGo; });
  }
  currentThread = thread;
  try {
    thread->entry(thread->parameter);
  } catch (const ThreadLeaving&) {
  }
  liveThreads.fetch_sub(1);
  {
    std::lock_guard lock(thread->mutex);
    thread->ended = true;
    thread->endedChanged.notify_all();  // under the lock: the handle may be released at once
  }
  release(thread);
}

}  // namespace

Event createEvent() {
  if (failsNow(Service::createEvent) || takeFailure(eventFailures)) return nullptr;
  return new (std::nothrow) PortableEvent;
}

bool setEvent(Event event) {
  if (failsNow(Service::setEvent)) return false;
  auto* portable = static_cast<PortableEvent*>(event);
  {
    std::lock_guard lock(portable->mutex);
    portable->signalled = true;
  }
  portable->changed.notify_one();
  return true;
}

// A thread cut off while it waits leaves from its wait, as a Win32 thread cut off there would,
// unless its signal has come.
bool waitEvent(Event event, std::uint32_t timeoutMs) {
  if (failsNow(Service::waitEvent)) return false;
  PortableThread* const self = currentThread;
  auto* portable = static_cast<PortableEvent*>(event);
  std::unique_lock lock(portable->mutex);
  auto signalledOrCutOff = [portable, self] { return portable->signalled || (self != nullptr && self->cutOff); };
  const bool bounded = isBounded(timeoutMs);
  const bool lateSignal = bounded && lateSignalArmed.exchange(false);
  ++portable->waiters;
  if (self != nullptr) self->waitingOn = portable;
  bool taken = true;
  if (timeoutMs == kWaitForever || lateSignal) {
    portable->changed.wait(lock, signalledOrCutOff);
  } else {
    taken = portable->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalledOrCutOff);
  }
  if (self != nullptr) self->waitingOn = nullptr;
  --portable->waiters;
  if (taken && !portable->signalled) {  // cut off; a signal that came as well is taken, as it came first
    lock.unlock();
    exitThread();
    return false;
  }
  if (lateSignal) taken = false;  // the signal stays for whoever waits next
  if (taken) portable->signalled = false;
  return bounded ? countBounded(eventWaits, taken) : taken;
}

void closeEvent(Event event) { delete static_cast<PortableEvent*>(event); }

Thread createThread(ThreadEntry entry, void* parameter) {
  if (failsNow(Service::createThread) || takeFailure(threadFailures)) return nullptr;
  auto* thread = new (std::nothrow) PortableThread;
  if (thread == nullptr) return nullptr;
  thread->entry = entry;
  thread->parameter = parameter;
  liveThreads.fetch_add(1);
  bool held = false;
  {
    std::lock_guard lock(startHold.mutex);
    held = startHold.held;
  }
  std::thread(runThread, thread, held).detach();
  return thread;
}

void exitThread() {
  if (leaving || currentThread == nullptr) return;
  leaving = true;
  throw ThreadLeaving{};
}

// A wait that fails is tried once more, as the Win32 one is; the failed try waits for nothing.
bool waitThread(Thread handle, std::uint32_t timeoutMs) {
  (void)failsNow(Service::waitThread);
  auto* thread = static_cast<PortableThread*>(handle);
  letGo(thread);
  std::unique_lock lock(thread->mutex);
  auto ended = [thread] { return thread->ended; };
  if (timeoutMs == kWaitForever) {
    thread->endedChanged.wait(lock, ended);
    return true;
  }
  const bool gone = thread->endedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
  return isBounded(timeoutMs) ? countBounded(threadWaits, gone) : gone;
}

// A standard thread cannot be cut off from outside: one that waits is woken to leave, and one that
// is late (a loaded machine, a slow start) still ends at its next wait, so give it that chance. A
// refused cut-off, as Win32's can be, leaves only the wait.
bool terminateThread(Thread handle) {
  auto* thread = static_cast<PortableThread*>(handle);
  if (failsNow(Service::terminateThread)) return waitThread(handle, 1000);
  thread->cutOff = true;
  if (PortableEvent* waiting = thread->waitingOn.load()) {
    std::lock_guard lock(waiting->mutex);
    waiting->changed.notify_all();
  }
  return waitThread(handle, 5000);
}

void closeThread(Thread handle) { release(static_cast<PortableThread*>(handle)); }

// The expedited barrier interrupts only the CPUs running the process's threads, once the process
// has registered for it; a kernel without it (before 4.14) takes the global one, since 4.3.
#if defined(_WIN32)
void flushOtherThreadsWrites() { FlushProcessWriteBuffers(); }
#else
void flushOtherThreadsWrites() {
  static const bool expedited = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  if (expedited && syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) != 0) std::abort();  // nothing sound is left
}
#endif

void* allocate(std::size_t size) {
  if (failsNow(Service::allocate)) return nullptr;
  return ::operator new(size, std::nothrow);
}

void setThreadSlot(void* value) { slot = value; }
void* threadSlot() {
  slotReads.fetch_add(1);
  return slot;
}

std::uint64_t threadSlotReads() { return slotReads.load(); }

void debugOutput(const char* text) {
  if (failsNow(Service::debugOutput)) return;
  if (DebugOutputSink sink = debugSink.load()) sink(debugContext.load(), text);
}

DebugOutputSink debugOutputSink(void** context) {
  *context = debugContext.load();
  return debugSink.load();
}

void setDebugOutputSink(DebugOutputSink sink, void* context) {
  debugContext.store(context);
  debugSink.store(sink);
}

bool isKeyDown(int virtualKey) {
  if (failsNow(Service::isKeyDown)) return false;
  KeyStateSource source = keySource.load();
  if (source == nullptr) return false;
  return (static_cast<std::uint16_t>(source(keyContext.load(), virtualKey)) & 0x8000u) != 0;
}

std::optional<std::uint32_t> changeProtection(void*, std::size_t, std::uint32_t protection) {
  return protection;  // native builds patch nothing
}

void flushInstructionCache(const void*, std::size_t) {}

void setKeyStateSource(KeyStateSource source, void* context) {
  keyContext.store(context);
  keySource.store(source);
}

int livePortableThreads() { return liveThreads.load(); }
void failEventCreations(int count) { eventFailures = count; }
void failThreadCreations(int count) { threadFailures = count; }
void holdThreadStarts(bool held) {
  std::lock_guard lock(startHold.mutex);
  startHold.held = held;
  if (!held) startHold.released.notify_all();
}

void failNthCall(Service service, std::uint64_t n) {
  armedService = -1;
  armedFromOn = false;
  for (auto& calls : serviceCalls) calls = 0;
  armedFailed = false;
  armedCall = n;
  if (n > 0) armedService = static_cast<int>(service);
}

void failEveryCallFrom(Service service, std::uint64_t n) {
  failNthCall(service, n);
  armedFromOn = true;
}

std::uint64_t callsOf(Service service) { return serviceCalls[static_cast<std::size_t>(service)].load(); }
bool armedCallFailed() { return armedFailed.load(); }

BoundedWaits boundedEventWaits() { return {eventWaits.made.load(), eventWaits.timedOut.load()}; }
BoundedWaits boundedThreadWaits() { return {threadWaits.made.load(), threadWaits.timedOut.load()}; }
void timeOutNextBoundedWaitAsItsEventIsSet() { lateSignalArmed = true; }

int eventWaiters(Event event) {
  auto* portable = static_cast<PortableEvent*>(event);
  std::lock_guard lock(portable->mutex);
  return portable->waiters;
}

}  // namespace lumaset::platform
