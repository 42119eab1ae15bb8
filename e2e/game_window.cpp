#include "e2e/game_window.h"

#include <windows.h>

namespace e2e {
namespace {

LRESULT CALLBACK answer(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Closing the window is the test's business, not the user's: it stays until the process ends.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, w, l);
}

struct Opening {
  HANDLE opened;
  bool ok;
};

DWORD WINAPI keepTheWindow(LPVOID parameter) {
  auto& opening = *static_cast<Opening*>(parameter);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &answer;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kGameWindowClass;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, kGameWindowClass, "lumaset-host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  opening.ok = window != nullptr;
  if (window != nullptr) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
  }
  SetEvent(opening.opened);
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

}  // namespace

bool openGameWindow() {
  static Opening opening{CreateEventA(nullptr, TRUE, FALSE, nullptr), false};
  HANDLE thread = CreateThread(nullptr, 0, &keepTheWindow, &opening, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  WaitForSingleObject(opening.opened, INFINITE);
  return opening.ok;
}

}  // namespace e2e
