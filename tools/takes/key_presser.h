#pragma once
// The keys lumaset-takes.exe presses into the game, through SendInput, and the promise that none
// of them stays down: every key pressed is remembered until released, and every way out of the
// program (its end, Ctrl+C or Ctrl+Break, a closed console window, a log-off, a crash) releases
// whatever is still down. The held set is shared with the console's handler thread, so every
// change to it is made under one lock.
#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace takes {

class KeyPresser {
 public:
  // The one presser of the process, which the console handler and the crash filter release.
  static KeyPresser& instance();

  // Each key goes down (one SendInput for all); "false" when Windows took none of them.
  bool press(std::span<const int> virtualKeys);
  bool release(std::span<const int> virtualKeys);
  // Every key still down goes up; their number.
  std::size_t releaseAll();
  std::vector<int> held();

  // Installs the console handler and the crash filter. The handler tells onStop which event
  // came (CTRL_C_EVENT...), after every key is up.
  static void guardEveryWayOut(void (*onStop)(DWORD event));
  // The console handler guardEveryWayOut installs: every key up, then onStop. For a closed
  // window, a log-off or a shutdown, Windows ends the process as soon as it returns, so nothing
  // after it releases anything (a test calls it as Windows does).
  static BOOL WINAPI onConsoleEvent(DWORD event);

 private:
  KeyPresser();
  bool send(std::span<const int> virtualKeys, bool down);

  CRITICAL_SECTION lock_;
  std::vector<int> held_;
};

}  // namespace takes
