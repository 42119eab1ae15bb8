#pragma once
// A listener on Windows' debug-output channel (the DBWIN protocol): a process that calls
// OutputDebugStringA with no debugger attached waits for the event DBWIN_BUFFER_READY, writes its
// process id and its text into the shared memory DBWIN_BUFFER and sets DBWIN_DATA_READY. One
// listener of the desktop at a time owns the three names. Its thread copies each line out and
// hands the buffer straight back, since every sender waits on it; the lines wait in a queue for
// whoever reads them, woken as each comes: a key held until the stage has acted must be released
// within a frame of the game.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace takes {

struct DebugLine {
  std::uint32_t process;
  std::string text;  // as heard, at most kMostLineBytes: untrusted
};

class DebugOutputListener {
 public:
  DebugOutputListener() = default;
  DebugOutputListener(const DebugOutputListener&) = delete;
  DebugOutputListener& operator=(const DebugOutputListener&) = delete;
  ~DebugOutputListener();

  // Takes the channel; "" on success, otherwise why it could not (another viewer holds it).
  std::string start();
  // Moves every line heard so far into `into`, in order.
  void take(std::deque<DebugLine>& into);
  // Returns as soon as a line comes, or after at most ms.
  void waitForALine(DWORD ms) const;

 private:
  static DWORD WINAPI listen(LPVOID self);
  void listenLoop();

  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* buffer_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE lineCame_ = nullptr;  // set with each line, so its reader wakes at once
  volatile LONG stopping_ = 0;
  std::mutex mutex_;
  std::deque<DebugLine> heard_;
};

}  // namespace takes
