// Portable stand-ins for the Win32 services, for the native build on the substitute host.
//
// Each event has its own lock; a set notifies one waiter after the lock is released, which is
// all an auto-reset event can release. A thread leaves by exitThread: a private exception that
// only the thread's own trampoline catches unwinds its stack, so nothing more of its script runs.
#include <atomic>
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
  std::atomic<bool> cutOff{false};  // terminateThread: leave at the next wait
  std::mutex mutex;
  std::condition_variable endedChanged;
  bool ended = false;
  int references = 2;  // the handle and the running thread
};

struct ThreadLeaving {};

thread_local PortableThread* currentThread = nullptr;
thread_local bool leaving = false;
std::atomic<int> liveThreads{0};
std::atomic<int> eventFailures{0};
std::atomic<int> threadFailures{0};
std::atomic<std::uint32_t> threadStartDelayMs{0};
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

void runThread(PortableThread* thread, std::uint32_t startDelayMs) {
  if (startDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs));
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
  if (takeFailure(eventFailures)) return nullptr;
  return new (std::nothrow) PortableEvent;
}

bool setEvent(Event event) {
  auto* portable = static_cast<PortableEvent*>(event);
  {
    std::lock_guard lock(portable->mutex);
    portable->signalled = true;
  }
  portable->changed.notify_one();
  return true;
}

bool waitEvent(Event event, std::uint32_t timeoutMs) {
  if (currentThread != nullptr && currentThread->cutOff) exitThread();
  auto* portable = static_cast<PortableEvent*>(event);
  std::unique_lock lock(portable->mutex);
  auto signalled = [portable] { return portable->signalled; };
  const bool bounded = isBounded(timeoutMs);
  const bool lateSignal = bounded && lateSignalArmed.exchange(false);
  ++portable->waiters;
  bool taken = true;
  if (timeoutMs == kWaitForever || lateSignal) {
    portable->changed.wait(lock, signalled);
  } else {
    taken = portable->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled);
  }
  --portable->waiters;
  if (lateSignal) taken = false;  // the signal stays for whoever waits next
  if (taken) portable->signalled = false;
  return bounded ? countBounded(eventWaits, taken) : taken;
}

void closeEvent(Event event) { delete static_cast<PortableEvent*>(event); }

Thread createThread(ThreadEntry entry, void* parameter) {
  if (takeFailure(threadFailures)) return nullptr;
  auto* thread = new (std::nothrow) PortableThread;
  if (thread == nullptr) return nullptr;
  thread->entry = entry;
  thread->parameter = parameter;
  liveThreads.fetch_add(1);
  std::thread(runThread, thread, threadStartDelayMs.load()).detach();
  return thread;
}

void exitThread() {
  if (leaving || currentThread == nullptr) return;
  leaving = true;
  throw ThreadLeaving{};
}

bool waitThread(Thread handle, std::uint32_t timeoutMs) {
  auto* thread = static_cast<PortableThread*>(handle);
  std::unique_lock lock(thread->mutex);
  auto ended = [thread] { return thread->ended; };
  if (timeoutMs == kWaitForever) {
    thread->endedChanged.wait(lock, ended);
    return true;
  }
  const bool gone = thread->endedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
  return isBounded(timeoutMs) ? countBounded(threadWaits, gone) : gone;
}

// A standard thread cannot be cut off from outside; one that is late (a loaded machine, a slow
// start) still ends at its next wait, so give it that chance.
bool terminateThread(Thread handle) {
  static_cast<PortableThread*>(handle)->cutOff = true;
  return waitThread(handle, 5000);
}

void closeThread(Thread handle) { release(static_cast<PortableThread*>(handle)); }

void debugOutput(const char* text) {
  if (DebugOutputSink sink = debugSink.load()) sink(debugContext.load(), text);
}

void setDebugOutputSink(DebugOutputSink sink, void* context) {
  debugContext.store(context);
  debugSink.store(sink);
}

bool isKeyDown(int virtualKey) {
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
void delayThreadStarts(std::uint32_t ms) { threadStartDelayMs = ms; }

BoundedWaits boundedEventWaits() { return {eventWaits.made.load(), eventWaits.timedOut.load()}; }
BoundedWaits boundedThreadWaits() { return {threadWaits.made.load(), threadWaits.timedOut.load()}; }
void timeOutNextBoundedWaitAsItsEventIsSet() { lateSignalArmed = true; }

int eventWaiters(Event event) {
  auto* portable = static_cast<PortableEvent*>(event);
  std::lock_guard lock(portable->mutex);
  return portable->waiters;
}

}  // namespace lumaset::platform
