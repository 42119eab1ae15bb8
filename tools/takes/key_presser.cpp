#include "tools/takes/key_presser.h"

#include <algorithm>

namespace takes {
namespace {

// Keys of the keyboard's extended set, sent as such so that a game reading scan codes sees the
// key the name says (INSERT, not the keypad's 0).
bool isExtended(int virtualKey) {
  switch (virtualKey) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_RCONTROL: case VK_RMENU: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      return true;
    default:
      return false;
  }
}

INPUT keyInput(int virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(virtualKey);
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (isExtended(virtualKey) ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

void (*stopListener)(DWORD event) = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  KeyPresser::instance().releaseAll();
  if (stopListener != nullptr) stopListener(event);
  // Ctrl+C and Ctrl+Break are the program's to end itself; a closed window, a log-off or a
  // shutdown ends the process when this returns, and every key is up by then.
  return TRUE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  KeyPresser::instance().releaseAll();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

KeyPresser& KeyPresser::instance() {
  // Never destroyed: the console handler may run while the process exits.
  static KeyPresser& presser = *new KeyPresser;
  return presser;
}

KeyPresser::KeyPresser() { InitializeCriticalSection(&lock_); }

bool KeyPresser::send(std::span<const int> virtualKeys, bool down) {
  std::vector<INPUT> inputs;
  for (int key : virtualKeys) inputs.push_back(keyInput(key, down));
  if (inputs.empty()) return true;
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != 0;
}

bool KeyPresser::press(std::span<const int> virtualKeys) {
  EnterCriticalSection(&lock_);
  // Remembered before they are sent: a stop that comes in between still releases them.
  for (int key : virtualKeys)
    if (std::find(held_.begin(), held_.end(), key) == held_.end()) held_.push_back(key);
  const bool sent = send(virtualKeys, true);
  LeaveCriticalSection(&lock_);
  return sent;
}

bool KeyPresser::release(std::span<const int> virtualKeys) {
  EnterCriticalSection(&lock_);
  const bool sent = send(virtualKeys, false);
  for (int key : virtualKeys) held_.erase(std::remove(held_.begin(), held_.end(), key), held_.end());
  LeaveCriticalSection(&lock_);
  return sent;
}

std::size_t KeyPresser::releaseAll() {
  EnterCriticalSection(&lock_);
  const std::size_t count = held_.size();
  send(held_, false);
  held_.clear();
  LeaveCriticalSection(&lock_);
  return count;
}

std::vector<int> KeyPresser::held() {
  EnterCriticalSection(&lock_);
  std::vector<int> keys = held_;
  LeaveCriticalSection(&lock_);
  return keys;
}

void KeyPresser::guardEveryWayOut(void (*onStop)(DWORD event)) {
  stopListener = onStop;
  SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(&onCrash);
}

}  // namespace takes
