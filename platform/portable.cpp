// Portable stand-ins for the Win32 services, for the native build on the substitute host.
//
// All events share one mutex; each has its own condition variable. A thread records the event it
// is blocked on, so that terminating it can wake it: the woken wait then unwinds the thread's stack
// with a private exception that only the thread's own trampoline catches. A terminated thread
// therefore runs no more of its script: it leaves from inside the wait it was blocked in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/portable.h"

namespace lumaset::platform {
namespace {

struct PortableEvent {
  bool signalled = false;
  std::condition_variable changed;
};

struct PortableThread {
  ThreadEntry entry = nullptr;
  void* parameter = nullptr;
  bool terminated = false;
  bool ended = false;
  PortableEvent* waitingOn = nullptr;
  std::condition_variable endedChanged;
  int references = 2;  // the handle and the running thread
};

struct ThreadTerminated {};

// Never destroyed: threads still blocked at process exit must find it intact.
std::mutex& stateMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

thread_local PortableThread* currentThread = nullptr;
std::atomic<int> liveThreads{0};
std::atomic<KeyStateSource> keySource{nullptr};
std::atomic<void*> keyContext{nullptr};

void release(PortableThread* thread) {  // stateMutex held
  if (--thread->references == 0) delete thread;
}

void leaveIfTerminated(std::unique_lock<std::mutex>&) {
  if (currentThread != nullptr && currentThread->terminated) {
    currentThread->waitingOn = nullptr;
    throw ThreadTerminated{};
  }
}

void runThread(PortableThread* thread) {
  currentThread = thread;
  try {
    thread->entry(thread->parameter);
  } catch (const ThreadTerminated&) {
  }
  std::lock_guard lock(stateMutex());
  thread->ended = true;
  thread->endedChanged.notify_all();
  liveThreads.fetch_sub(1);
  release(thread);
}

}  // namespace

Event createEvent() { return new PortableEvent; }

bool setEvent(Event event) {
  auto* portable = static_cast<PortableEvent*>(event);
  std::lock_guard lock(stateMutex());
  portable->signalled = true;
  portable->changed.notify_all();
  return true;
}

bool waitEvent(Event event, std::uint32_t timeoutMs) {
  auto* portable = static_cast<PortableEvent*>(event);
  std::unique_lock lock(stateMutex());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    leaveIfTerminated(lock);
    if (portable->signalled) {
      portable->signalled = false;
      return true;
    }
    if (timeoutMs == 0) return false;
    if (currentThread != nullptr) currentThread->waitingOn = portable;
    if (timeoutMs == kWaitForever) {
      portable->changed.wait(lock);
    } else if (portable->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      leaveIfTerminated(lock);
      if (currentThread != nullptr) currentThread->waitingOn = nullptr;
      if (!portable->signalled) return false;
    }
    if (currentThread != nullptr) currentThread->waitingOn = nullptr;
  }
}

void closeEvent(Event event) {
  std::lock_guard lock(stateMutex());
  delete static_cast<PortableEvent*>(event);
}

Thread createThread(ThreadEntry entry, void* parameter) {
  auto* thread = new PortableThread;
  thread->entry = entry;
  thread->parameter = parameter;
  liveThreads.fetch_add(1);
  std::thread(runThread, thread).detach();
  return thread;
}

void terminateThread(Thread handle, std::uint32_t) {
  auto* thread = static_cast<PortableThread*>(handle);
  std::unique_lock lock(stateMutex());
  if (thread->ended) return;
  thread->terminated = true;
  if (thread->waitingOn != nullptr) thread->waitingOn->changed.notify_all();
  // A thread that is not blocked leaves at its next wait; never hang on one that has none.
  thread->endedChanged.wait_for(lock, std::chrono::seconds(2), [thread] { return thread->ended; });
}

void closeThread(Thread handle) {
  std::lock_guard lock(stateMutex());
  release(static_cast<PortableThread*>(handle));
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

}  // namespace lumaset::platform
