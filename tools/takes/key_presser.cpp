#include "tools/takes/key_presser.h"

#include <algorithm>
#include <optional>

#include "tools/takes/scan_codes.h"

namespace takes {
namespace {

// The key as the keyboard sends it: its virtual key, its scan code and, for a key of the
// extended set, the flag. A key the stage does not read (a probe's F2) gets the code Windows maps.
INPUT keyInput(int virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(virtualKey);
  const std::optional<ScanCode> sent = scanCodeOf(virtualKey);
  input.ki.wScan = sent ? sent->code : static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (sent && sent->extended ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

void (*stopListener)(DWORD event) = nullptr;

}  // namespace

BOOL WINAPI KeyPresser::onConsoleEvent(DWORD event) {
  KeyPresser::instance().releaseAll();
  if (stopListener != nullptr) stopListener(event);
  // Ctrl+C and Ctrl+Break are the program's to end itself; a closed window, a log-off or a
  // shutdown ends the process when this returns, and every key is up by then.
  return TRUE;
}

namespace {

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
  SetConsoleCtrlHandler(&KeyPresser::onConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(&onCrash);
}

}  // namespace takes
