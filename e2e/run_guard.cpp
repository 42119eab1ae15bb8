#include "e2e/run_guard.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace e2e {
namespace {

constexpr unsigned kHostThread = 0;  // the host thread's stamp: every run's

// Never destroyed, like all the host keeps for the DLL's threads: the game may exit while they
// start up or issue commands, and its static objects are destroyed before they are stopped.
// Made on first use: loaded by lumaset-takes --launch, the DLL calls in before any object of this
// program's is constructed.
template <typename T>
T& kept() {
  static T& object = *new T;
  return object;
}
std::mutex& mutex() { return kept<std::mutex>(); }
// By thread id: ids come back after a thread has ended, but every thread the DLL starts is
// stamped anew before its entry runs, and no other thread issues commands.
std::unordered_map<DWORD, unsigned>& stamps() { return kept<std::unordered_map<DWORD, unsigned>>(); }
std::vector<std::string>& refusals() { return kept<std::vector<std::string>>(); }
// The threads, the host's apart, that had a command admitted.
std::unordered_set<DWORD>& issuedCommands() { return kept<std::unordered_set<DWORD>>(); }
unsigned run = 1;
bool shutDown = false;

struct Start {
  LPTHREAD_START_ROUTINE entry;
  LPVOID parameter;
  unsigned run;
};

DWORD WINAPI stampedEntry(LPVOID start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  {
    std::lock_guard lock(mutex());
    stamps()[GetCurrentThreadId()] = s.run;
  }
  return s.entry(s.parameter);
}

void refuse(const std::string& why) {
  if (refusals().size() < 20) refusals().push_back(why);
}

}  // namespace

void markHostThread() {
  std::lock_guard lock(mutex());
  stamps()[GetCurrentThreadId()] = kHostThread;
}

void runEndsByShutdown() {
  std::lock_guard lock(mutex());
  ++run;
  shutDown = true;
}

void runEndsByFreshStart() {
  std::lock_guard lock(mutex());
  ++run;
  shutDown = false;
}

bool admitCommand() {
  std::lock_guard lock(mutex());
  const auto found = stamps().find(GetCurrentThreadId());
  if (found == stamps().end()) {
    refuse("a command from thread " + std::to_string(GetCurrentThreadId()) +
           ", which the DLL did not start through CreateThread");
    return false;
  }
  const bool host = found->second == kHostThread;
  const std::string who = host ? "the host thread" : "a thread of run " + std::to_string(found->second);
  if (shutDown) {
    refuse("a command from " + who + " after the shutdown that ended run " + std::to_string(run - 1));
    return false;
  }
  if (!host && found->second != run) {
    refuse("a command from " + who + " in run " + std::to_string(run) + ", after the run it belongs to ended");
    return false;
  }
  if (!host) issuedCommands().insert(GetCurrentThreadId());
  return true;
}

std::vector<std::string> strayCommands() {
  std::lock_guard lock(mutex());
  return refusals();
}

int commandThreadsAlive() {
  std::lock_guard lock(mutex());
  int alive = 0;
  for (const DWORD id : issuedCommands()) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (thread == nullptr) continue;  // gone
    alive += WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    CloseHandle(thread);
  }
  return alive;
}

HANDLE WINAPI createStampedThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE entry,
                                  LPVOID parameter, DWORD flags, LPDWORD id) {
  Start* start;
  {
    std::lock_guard lock(mutex());
    start = new (std::nothrow) Start{entry, parameter, run};
  }
  if (start == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE thread = CreateThread(security, stack, &stampedEntry, start, flags, id);
  if (thread == nullptr) delete start;
  return thread;
}

}  // namespace e2e
