#include "tools/takes/debug_output_listener.h"

#include <cstring>

#include "tools/takes/report_watch.h"

namespace takes {
namespace {

constexpr DWORD kBufferBytes = 4096;
// How often the listening thread looks up from its wait to see whether it is to stop.
constexpr DWORD kLookUpMs = 100;
// A flood of lines (another process saying thousands) must not eat the memory: beyond this many
// unread lines the oldest go.
constexpr std::size_t kMostQueued = 10000;

// Creates a named event that no one else holds yet.
HANDLE ownEvent(const char* name, bool& taken) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
  if (event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) taken = true;
  return event;
}

}  // namespace

std::string DebugOutputListener::start() {
  bool taken = false;
  bufferReady_ = ownEvent("DBWIN_BUFFER_READY", taken);
  dataReady_ = ownEvent("DBWIN_DATA_READY", taken);
  if (bufferReady_ == nullptr || dataReady_ == nullptr) return "the debug output's events cannot be created";
  if (taken) return "another debug-output viewer is listening (only one can at a time): close it and start again";
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes, "DBWIN_BUFFER");
  if (mapping_ == nullptr) return "the debug output's buffer cannot be created";
  buffer_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferBytes));
  if (buffer_ == nullptr) return "the debug output's buffer cannot be mapped";
  lineCame_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (lineCame_ == nullptr) return "the listener's event cannot be created";
  thread_ = CreateThread(nullptr, 0, &DebugOutputListener::listen, this, 0, nullptr);
  if (thread_ != nullptr) SetThreadPriority(thread_, THREAD_PRIORITY_ABOVE_NORMAL);
  return thread_ == nullptr ? "the listening thread cannot be started" : "";
}

DebugOutputListener::~DebugOutputListener() {
  InterlockedExchange(&stopping_, 1);
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, kLookUpMs * 20);
    CloseHandle(thread_);
  }
  if (buffer_ != nullptr) UnmapViewOfFile(buffer_);
  for (HANDLE h : {lineCame_, mapping_, dataReady_, bufferReady_})
    if (h != nullptr) CloseHandle(h);
}

DWORD WINAPI DebugOutputListener::listen(LPVOID self) {
  static_cast<DebugOutputListener*>(self)->listenLoop();
  return 0;
}

// The buffer is the sender's: its text may lack its terminating NUL, so it is read no further
// than the buffer's end.
void DebugOutputListener::listenLoop() {
  SetEvent(bufferReady_);
  while (InterlockedCompareExchange(&stopping_, 0, 0) == 0) {
    if (WaitForSingleObject(dataReady_, kLookUpMs) != WAIT_OBJECT_0) continue;
    DebugLine line;
    std::memcpy(&line.process, buffer_, sizeof line.process);
    const char* text = buffer_ + sizeof line.process;
    line.text.assign(text, strnlen(text, kMostLineBytes));
    SetEvent(bufferReady_);
    {
      std::lock_guard lock(mutex_);
      if (heard_.size() >= kMostQueued) heard_.pop_front();
      heard_.push_back(std::move(line));
    }
    SetEvent(lineCame_);
  }
}

void DebugOutputListener::waitForALine(DWORD ms) const { WaitForSingleObject(lineCame_, ms); }

void DebugOutputListener::take(std::deque<DebugLine>& into) {
  std::lock_guard lock(mutex_);
  while (!heard_.empty()) {
    into.push_back(std::move(heard_.front()));
    heard_.pop_front();
  }
}

}  // namespace takes
