#pragma once
// The fake host's window, as the game has one: lumaset-takes.exe presses keys only while the
// game's window is in front. A real-time run opens it before it loads the DLL, brings it to the
// front and keeps it answering on a thread of its own until the process ends. Its class name is
// kGameWindowClass, by which a test finds it to bring it back to the front.
namespace e2e {

inline constexpr const char* kGameWindowClass = "lumaset-host";

// Opens the window; false when Windows would not (no display driver).
bool openGameWindow();

}  // namespace e2e
