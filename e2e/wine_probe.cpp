// lumaset-wine-probe: shows that the two services lumaset-takes.exe stands on work between two
// processes of this Windows (under Wine: with no display), each run as a parent and a child of
// this same program.
//
//   lumaset-wine-probe keys          SendInput here reaches GetAsyncKeyState in the child
//   lumaset-wine-probe debug-output  the child's OutputDebugStringA reaches this listener on
//                                    the DBWIN protocol
//   lumaset-wine-probe stop-take     for a take test: once another process holds SPACE down,
//                                    presses and releases F3 (lumaset-takes' start key) and
//                                    waits for SPACE to go up
//   lumaset-wine-probe say-noise     once a DBWIN listener is there, says what a listener must
//                                    ignore: other programs' lines, the stage's prefix with
//                                    words of no format, control bytes, a line past the buffer
//   lumaset-wine-probe key-sweep     every key of the stage's, pressed by lumaset-takes'
//                                    presser, reads as itself in the child, scan code and all
//   lumaset-wine-probe console-ways-out
//                                    the presser's console handler, called for a closed window,
//                                    a log-off and a shutdown in a child that ends at once, lets
//                                    the key it pressed go
//   lumaset-wine-probe latency-game CHORDS LOOPS
//                                    for the bench: stands for the game while lumaset-takes plays
//                                    CHORDS chords, LOOPS busy loops running, and times each
//                                    release from the stage's line (see latencyGame)
//   lumaset-wine-probe companion [ARG...] -- STEP...
//                                    for a take test: drives ../lumaset-takes.exe ARG... in a
//                                    console of its own, step by step (see driveCompanion)
//
// Exit status 0 when the service worked both ways it must (down and up; the child's line, with
// its process id), 1 when it did not, 2 on bad arguments.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/report.h"
#include "e2e/game_window.h"
#include "platform/keys.h"
#include "tools/takes/key_presser.h"
#include "tools/takes/scan_codes.h"

namespace {

// F2: no key the system reads, so a probe beside other tests steers nothing.
constexpr WORD kProbeKey = VK_F2;
constexpr DWORD kPatienceMs = 5000;
constexpr const char* kReady = "lumaset-wine-probe-ready";
constexpr const char* kSeenDown = "lumaset-wine-probe-seen-down";
constexpr const char* kLine = "lumaset-wine-probe: a line from the child";

bool keyDown() { return (GetAsyncKeyState(kProbeKey) & 0x8000) != 0; }

// Polls until the key is in the wanted state, or the patience runs out.
bool waitForKey(bool down) {
  const DWORD start = GetTickCount();
  while (keyDown() != down) {
    if (GetTickCount() - start > kPatienceMs) return false;
    Sleep(2);
  }
  return true;
}

// The child's half of the keys: up first, then down, then up again.
int readKeys() {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReady);
  HANDLE seenDown = OpenEventA(EVENT_MODIFY_STATE, FALSE, kSeenDown);
  if (ready == nullptr || seenDown == nullptr) return 1;
  const bool upAtFirst = waitForKey(false);
  SetEvent(ready);
  if (!upAtFirst || !waitForKey(true)) return 1;
  SetEvent(seenDown);
  return waitForKey(false) ? 0 : 1;
}

bool sendKey(bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = kProbeKey;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return SendInput(1, &input, sizeof input) == 1;
}

PROCESS_INFORMATION startChild(const char* role) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" " + role;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
    child.hProcess = nullptr;
  return child;
}

// The child's exit status, or -1 when it did not end in time.
int childStatus(const PROCESS_INFORMATION& child) {
  if (WaitForSingleObject(child.hProcess, kPatienceMs * 3) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    return -1;
  }
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}

int fail(const char* what) {
  std::fprintf(stderr, "lumaset-wine-probe: %s\n", what);
  return 1;
}

int probeKeys() {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kReady);
  HANDLE seenDown = CreateEventA(nullptr, TRUE, FALSE, kSeenDown);
  const PROCESS_INFORMATION child = startChild("read-keys");
  if (child.hProcess == nullptr) return fail("cannot start the child");
  if (WaitForSingleObject(ready, kPatienceMs) != WAIT_OBJECT_0) return fail("the child never got ready");
  const bool sentDown = sendKey(true);
  const bool childSawDown = WaitForSingleObject(seenDown, kPatienceMs) == WAIT_OBJECT_0;
  const bool sentUp = sendKey(false);  // whatever happened, the key goes up
  const int status = childStatus(child);
  if (!sentDown || !sentUp) return fail("SendInput did not take the key");
  if (!childSawDown) return fail("the child's GetAsyncKeyState never read the key down");
  if (status != 0) return fail("the child's GetAsyncKeyState did not read the key up again");
  std::puts("lumaset-wine-probe: SendInput reached GetAsyncKeyState in another process, down and up");
  return 0;
}

bool spaceDown() { return (GetAsyncKeyState(VK_SPACE) & 0x8000) != 0; }

// Until SPACE is as wanted, or the patience runs out; says so on standard error when it does.
bool waitForSpace(bool down, DWORD patienceMs) {
  const DWORD start = GetTickCount();
  while (spaceDown() != down) {
    if (GetTickCount() - start > patienceMs) {
      std::fputs(down ? "lumaset-wine-probe: SPACE never went down\n" : "lumaset-wine-probe: SPACE stayed down\n", stderr);
      return false;
    }
    Sleep(5);
  }
  return true;
}

// Says on standard error: standard output may be a pipe that no one reads.
int stopTake() {
  if (!waitForSpace(true, 6 * kPatienceMs)) return 1;
  Sleep(300);
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_F3;
  SendInput(1, &input, sizeof input);
  Sleep(100);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
  if (!waitForSpace(false, kPatienceMs)) return 1;
  std::fputs("lumaset-wine-probe: F3 pressed while SPACE was held, and SPACE went up\n", stderr);
  return 0;
}

// The companion driven as a user drives it: ../lumaset-takes.exe ARGS... in a console of its own,
// its output passed on to standard output as it comes, and the steps after "--" done in turn:
//   wait=TEXT    until the companion's output, after what the last wait matched, holds TEXT
//   front        the game's window (the fake host's) brought to the front
//   away         a window of this probe's own brought to the front, until the next "front"
//   start        the start key pressed and released
//   down=KEY     until the stage's key KEY reads down (a name of the stage's key table)
//   press=KEY:MS the stage's key KEY held for MS (SPACE held skips the mini-tutorial)
//   keys-up      within 50 ms, no key of the stage's table reads down
//   kill         the game's process (the last "game (process N)" said) ended at once
//   sleep=MS     a pause
//   busy=N       N busy loops run from now on, until the probe ends
//   ctrl-c       Ctrl+C in the companion's console
//   status=N     the companion ends, with status N
// A step that fails says so on standard error and ends the probe with status 1; the companion and
// the game are then ended too.
class Companion {
 public:
  bool start(const std::vector<std::string>& args);
  // Until the output after the last match holds the text, or the patience runs out.
  bool waitFor(const std::string& text, DWORD patienceMs);
  std::uint32_t lastGameProcess();
  bool ctrlC();
  int status(DWORD patienceMs);
  void end() {
    if (child_.hProcess != nullptr) TerminateProcess(child_.hProcess, 99);
  }
  DWORD process() const { return child_.dwProcessId; }

 private:
  static DWORD WINAPI passOn(LPVOID self);
  std::string output() {
    EnterCriticalSection(&lock_);
    std::string copy = output_;
    LeaveCriticalSection(&lock_);
    return copy;
  }
  PROCESS_INFORMATION child_{};
  HANDLE readEnd_ = nullptr;
  HANDLE reader_ = nullptr;
  CRITICAL_SECTION lock_;
  std::string output_;
  std::size_t matched_ = 0;
};

DWORD WINAPI Companion::passOn(LPVOID self) {
  auto& companion = *static_cast<Companion*>(self);
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(companion.readEnd_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    std::fwrite(buffer, 1, read, stdout);
    std::fflush(stdout);
    EnterCriticalSection(&companion.lock_);
    companion.output_.append(buffer, read);
    LeaveCriticalSection(&companion.lock_);
  }
  return 0;
}

std::string besideThisProgram(const char* name) {
  char self[MAX_PATH];
  const std::string path(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

bool Companion::start(const std::vector<std::string>& args) {
  InitializeCriticalSection(&lock_);
  std::string command = "\"" + besideThisProgram("..\\lumaset-takes.exe") + "\"";
  for (const std::string& arg : args) command.append(" \"").append(arg).append("\"");
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd_, &writeEnd, &inherited, 0)) return false;
  SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &child_))
    return false;
  CloseHandle(writeEnd);
  reader_ = CreateThread(nullptr, 0, &passOn, this, 0, nullptr);
  return true;
}

bool Companion::waitFor(const std::string& text, DWORD patienceMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const std::string said = output();
    const std::size_t at = said.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (GetTickCount() - start > patienceMs) return false;
    Sleep(5);
  }
}

std::uint32_t Companion::lastGameProcess() {
  const std::string said = output();
  const std::size_t at = said.rfind("game (process ");
  return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(said.c_str() + at + 14, nullptr, 10));
}

// Ctrl+C goes to every process of a console: this one leaves its own and joins the child's,
// ignoring the event itself.
bool Companion::ctrlC() {
  FreeConsole();
  const bool joined = AttachConsole(child_.dwProcessId) != 0;
  SetConsoleCtrlHandler(nullptr, TRUE);
  return joined && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

int Companion::status(DWORD patienceMs) {
  if (WaitForSingleObject(child_.hProcess, patienceMs) != WAIT_OBJECT_0) return -1;
  DWORD status = 1;
  GetExitCodeProcess(child_.hProcess, &status);
  // The console's own process may hold the pipe a while longer: what the companion said is in.
  WaitForSingleObject(reader_, 500);
  child_.hProcess = nullptr;
  return static_cast<int>(status);
}

std::optional<lumaset::Key> stageKeyNamed(std::string_view name) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (row.name == name) return row.key;
  return std::nullopt;
}

// The stage's keys that read down now.
std::string stageKeysDown() {
  std::string down;
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (GetAsyncKeyState(lumaset::virtualKey(row.key)) & 0x8000) down.append(down.empty() ? "" : " ").append(row.name);
  return down;
}

bool noStageKeyDown(DWORD patienceMs) {
  const DWORD start = GetTickCount();
  while (!stageKeysDown().empty()) {
    if (GetTickCount() - start > patienceMs) return false;
    Sleep(1);
  }
  return true;
}

LRESULT CALLBACK plainWindow(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcA(window, message, w, l); }

// A window of this probe's own, in front: the game's is not.
HWND takeTheFront() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &plainWindow;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "lumaset-wine-probe";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "another program", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  return window;
}

// Until the window of the given class has stayed in front for a moment (a console window that
// opens just then takes the front), or the patience runs out.
bool bringToFront(const char* windowClass, DWORD patienceMs) {
  constexpr DWORD kSteadyMs = 300;
  const DWORD start = GetTickCount();
  DWORD inFrontSince = 0;
  bool inFront = false;
  for (;;) {
    HWND window = FindWindowA(windowClass, nullptr);
    const bool now = window != nullptr && GetForegroundWindow() == window;
    if (now && !inFront) inFrontSince = GetTickCount();
    inFront = now;
    if (inFront && GetTickCount() - inFrontSince >= kSteadyMs) return true;
    if (!inFront && window != nullptr) SetForegroundWindow(window);
    if (GetTickCount() - start > patienceMs) return false;
    Sleep(10);
  }
}

// A tap of one of the companion's own keys: F3 starts a take, F2 records.
void tapCompanionKey(WORD key) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  SendInput(1, &input, sizeof input);
  Sleep(60);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

bool waitForKeyDown(lumaset::Key key, DWORD patienceMs) {
  const DWORD start = GetTickCount();
  while ((GetAsyncKeyState(lumaset::virtualKey(key)) & 0x8000) == 0) {
    if (GetTickCount() - start > patienceMs) return false;
    Sleep(2);
  }
  return true;
}

// The busy loops a driver started, ended with it.
HANDLE busyLoops = nullptr;

// One step of the driver; "" when it went as it should, else what went wrong.
std::string driveStep(Companion& companion, const std::string& step, HWND& away) {
  const std::size_t equals = step.find('=');
  const std::string verb = step.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : step.substr(equals + 1);
  if (verb == "wait") return companion.waitFor(value, 12 * kPatienceMs) ? "" : "the companion never said \"" + value + "\"";
  if (verb == "front") {
    if (away != nullptr) DestroyWindow(away);
    away = nullptr;
    return bringToFront(e2e::kGameWindowClass, kPatienceMs) ? "" : "the game's window could not be brought to the front";
  }
  if (verb == "away") return (away = takeTheFront()) != nullptr ? "" : "no window of the probe's own could be opened";
  if (verb == "start") return tapCompanionKey(VK_F3), "";
  if (verb == "record") return tapCompanionKey(VK_F2), "";
  if (verb == "down") {
    const std::optional<lumaset::Key> key = stageKeyNamed(value);
    if (!key) return "no stage key is named " + value;
    return waitForKeyDown(*key, 2 * kPatienceMs) ? "" : value + " never went down";
  }
  // press=KEY[+KEY...]:MS: the keys go down together, as a hand presses them, for MS.
  if (verb == "press") {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return "no stage keys and time in " + value;
    std::vector<int> codes;
    for (std::size_t from = 0; from < colon;) {
      const std::size_t plus = std::min(value.find('+', from), colon);
      const std::optional<lumaset::Key> key = stageKeyNamed(value.substr(from, plus - from));
      if (!key) return "no stage key is named " + value.substr(from, plus - from);
      codes.push_back(lumaset::virtualKey(*key));
      from = plus + 1;
    }
    takes::KeyPresser::instance().press(codes);
    Sleep(static_cast<DWORD>(std::strtoul(value.c_str() + colon + 1, nullptr, 10)));
    takes::KeyPresser::instance().release(codes);
    return "";
  }
  if (verb == "keys-up") return noStageKeyDown(50) ? "" : "keys still down: " + stageKeysDown();
  if (verb == "kill") {
    HANDLE game = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, companion.lastGameProcess());
    if (game == nullptr || !TerminateProcess(game, 9)) return "the game's process could not be ended";
    WaitForSingleObject(game, kPatienceMs);
    CloseHandle(game);
    return "";
  }
  if (verb == "busy") {
    busyLoops = startChild(("busy " + value).c_str()).hProcess;
    return busyLoops != nullptr ? "" : "cannot start the busy loops";
  }
  if (verb == "sleep") return Sleep(static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10))), "";
  if (verb == "ctrl-c") return companion.ctrlC() ? "" : "cannot send Ctrl+C to the companion's console";
  if (verb == "status") {
    const int status = companion.status(kPatienceMs);
    return status == std::atoi(value.c_str()) ? "" : "the companion ended with status " + std::to_string(status);
  }
  return "no such step";
}

int driveCompanion(int argc, char** argv) {
  // The steps follow the last --: lumaset-takes --launch has one of its own before the game's.
  std::vector<std::string> args, steps;
  int dashes = argc;
  for (int i = 2; i < argc; ++i)
    if (std::string_view(argv[i]) == "--") dashes = i;
  for (int i = 2; i < argc; ++i)
    if (i != dashes) (i < dashes ? args : steps).emplace_back(argv[i]);
  Companion companion;
  if (!companion.start(args)) return fail("cannot start lumaset-takes.exe");
  HWND away = nullptr;
  for (const std::string& step : steps) {
    const std::string failure = driveStep(companion, step, away);
    if (failure.empty()) continue;
    std::fprintf(stderr, "lumaset-wine-probe: step %s: %s\n", step.c_str(), failure.c_str());
    companion.end();
    driveStep(companion, "kill", away);  // the test need not wait for the end of the game's scene
    if (busyLoops != nullptr) TerminateProcess(busyLoops, 0);
    return 1;
  }
  if (busyLoops != nullptr) TerminateProcess(busyLoops, 0);
  std::fputs("lumaset-wine-probe: every step went as it should\n", stderr);
  return 0;
}

// The key sweep: every key of the stage's table, pressed by lumaset-takes' presser, reads in the
// child (another process) through GetAsyncKeyState as itself, and alone; and a low-level keyboard
// hook there sees it come with the scan code and extended flag it was sent with.
constexpr const char* kSweepSeen = "lumaset-wine-probe-sweep-seen";

struct HookedKey {
  volatile LONG scan = -1;
  volatile LONG extended = 0;
};
HookedKey hooked[256];

LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    InterlockedExchange(&hooked[key.vkCode & 0xFF].scan, static_cast<LONG>(key.scanCode));
    InterlockedExchange(&hooked[key.vkCode & 0xFF].extended, (key.flags & LLKHF_EXTENDED) ? 1 : 0);
  }
  return CallNextHookEx(nullptr, code, message, data);
}

DWORD WINAPI hookTheKeyboard(LPVOID ready) {
  SetWindowsHookExA(WH_KEYBOARD_LL, &onKey, GetModuleHandleA(nullptr), 0);
  SetEvent(ready);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

// A hook installed is not yet a hook called: until its thread's loop first runs, a key may pass it
// by. A key outside the stage's table, pressed here until the hook hears it, proves it live.
bool hookHearsKeys() {
  constexpr WORD kWarmUp = VK_F24;
  for (DWORD waited = 0; waited < kPatienceMs; waited += 50) {
    INPUT tap[2] = {};
    for (INPUT& input : tap) {
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = kWarmUp;
    }
    tap[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, tap, sizeof(INPUT));
    Sleep(50);
    if (hooked[kWarmUp].scan != -1) return true;
  }
  return false;
}

// The child's half: for each key in the table's order, until it reads down, then until it reads
// up, saying so each time; every key that did not read as itself named on standard error.
int readSweep() {
  HANDLE seen = OpenEventA(EVENT_MODIFY_STATE, FALSE, kSweepSeen);
  HANDLE hookReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (seen == nullptr) return 1;
  CreateThread(nullptr, 0, &hookTheKeyboard, hookReady, 0, nullptr);
  WaitForSingleObject(hookReady, kPatienceMs);
  if (!hookHearsKeys()) {
    std::fputs("lumaset-wine-probe: the keyboard hook never heard a key\n", stderr);
    return 1;
  }
  SetEvent(seen);
  int wrong = 0;
  for (const lumaset::KeyRow& row : lumaset::keyTable) {
    const int code = lumaset::virtualKey(row.key);
    const std::string name(row.name);
    const bool down = waitForKeyDown(row.key, 2000);
    // The hook hears the key on its own thread, the first key maybe only once its loop runs.
    for (DWORD waited = 0; hooked[code].scan == -1 && waited < 1000; waited += 5) Sleep(5);
    Sleep(20);
    const std::string others = stageKeysDown();
    const takes::ScanCode sent = *takes::scanCodeOf(code);
    std::string why;
    if (!down) why = "never read down (" + (others.empty() ? std::string("nothing") : others) + " did)";
    else if (others != name) why = "read as " + others;
    else if (hooked[code].scan != sent.code || hooked[code].extended != (sent.extended ? 1 : 0))
      why = "came with scan code " + std::to_string(hooked[code].scan) + (hooked[code].extended ? " extended" : "");
    if (!why.empty()) {
      std::fprintf(stderr, "lumaset-wine-probe: %s %s\n", name.c_str(), why.c_str());
      ++wrong;
    }
    SetEvent(seen);
    if (!noStageKeyDown(2000)) {
      std::fprintf(stderr, "lumaset-wine-probe: %s never read up again\n", name.c_str());
      ++wrong;
    }
    SetEvent(seen);
  }
  return wrong == 0 ? 0 : 1;
}

int keySweep() {
  HANDLE seen = CreateEventA(nullptr, FALSE, FALSE, kSweepSeen);
  const PROCESS_INFORMATION child = startChild("read-sweep");
  if (child.hProcess == nullptr) return fail("cannot start the child");
  if (WaitForSingleObject(seen, kPatienceMs) != WAIT_OBJECT_0) return fail("the child never got ready");
  takes::KeyPresser& presser = takes::KeyPresser::instance();
  for (const lumaset::KeyRow& row : lumaset::keyTable) {
    const int key = lumaset::virtualKey(row.key);
    presser.press(std::span(&key, 1));
    WaitForSingleObject(seen, 3000);
    presser.release(std::span(&key, 1));
    WaitForSingleObject(seen, 3000);
  }
  presser.releaseAll();
  if (childStatus(child) != 0) return fail("a key of the stage's did not read as itself in another process");
  std::printf("lumaset-wine-probe: each of the %zu stage keys read as itself in another process, with its scan code\n",
              std::size(lumaset::keyTable));
  return 0;
}

// The console handler on the ways out that end the process as soon as it returns (a closed
// window, a log-off, a shutdown): the child presses F2 through the presser and calls the handler
// as Windows does, then ends at once; F2 must be up after it.
int handlerChild(DWORD event) {
  takes::KeyPresser::guardEveryWayOut(nullptr);
  const int key = kProbeKey;
  takes::KeyPresser::instance().press(std::span(&key, 1));
  if (!waitForKey(true)) return 3;
  takes::KeyPresser::onConsoleEvent(event);
  ExitProcess(0);
}

int consoleWaysOut() {
  const struct {
    DWORD event;
    const char* name;
  } ways[] = {{CTRL_CLOSE_EVENT, "a closed window"}, {CTRL_LOGOFF_EVENT, "a log-off"}, {CTRL_SHUTDOWN_EVENT, "a shutdown"}};
  int wrong = 0;
  for (const auto& way : ways) {
    const PROCESS_INFORMATION child = startChild(("handler-child " + std::to_string(way.event)).c_str());
    if (child.hProcess == nullptr) return fail("cannot start the child");
    const int status = childStatus(child);
    const bool left = keyDown();
    sendKey(false);
    if (status != 0 || left) {
      std::fprintf(stderr, "lumaset-wine-probe: after %s the key was %s (child status %d)\n", way.name,
                   left ? "still down" : "up", status);
      ++wrong;
    }
  }
  if (wrong != 0) return 1;
  std::puts("lumaset-wine-probe: a closed window, a log-off and a shutdown each left no key down");
  return 0;
}

// The companion's latency, as the game feels it: this process stands for the game (its window in
// front, the attach report said once a listener is there) while lumaset-takes plays a take of
// chords; at each chord held, it says the stage's line for it and times how long the chord takes
// to read up again through GetAsyncKeyState. Meanwhile a child spins busy loops, one a thread.
// Prints the figures; exit status 0 when the 99th percentile is within a 60 fps frame (16 ms).
constexpr double kFrameMs = 16.0;

volatile LONG spun = 0;
DWORD WINAPI spin(LPVOID) {
  for (;;) InterlockedIncrement(&spun);
}

int busy(int threads) {
  for (int i = 0; i < threads; ++i) CreateThread(nullptr, 0, &spin, nullptr, 0, nullptr);
  Sleep(INFINITE);
  return 0;
}

bool chordDown(int first, int second) {
  return (GetAsyncKeyState(first) & 0x8000) != 0 && (GetAsyncKeyState(second) & 0x8000) != 0;
}

int latencyGame(int chords, int loops) {
  if (!e2e::openGameWindow()) return fail("cannot open the game's window");
  const DWORD start = GetTickCount();
  for (HANDLE ready; (ready = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY")) == nullptr; Sleep(10))
    if (GetTickCount() - start > kPatienceMs) return fail("no DBWIN listener came");
  const PROCESS_INFORMATION load = startChild(("busy " + std::to_string(loops)).c_str());
  if (load.hProcess == nullptr) return fail("cannot start the busy loops");
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  OutputDebugStringA(LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".");
  LARGE_INTEGER frequency, said, up;
  QueryPerformanceFrequency(&frequency);
  // The take's chords alternate INSERT T and DELETE T: one chord's release is never hidden by the
  // next chord going down at once.
  const int modifiers[] = {lumaset::virtualKey(lumaset::Key::insert), lumaset::virtualKey(lumaset::Key::del)};
  const char* lines[] = {"Lumaset stage 1: chord INSERT T", "Lumaset stage 1: chord DELETE T"};
  const int t = lumaset::virtualKey(lumaset::Key::t);
  std::vector<double> ms;
  for (int chord = 0; chord < chords; ++chord) {
    const int modifier = modifiers[chord % 2];
    const DWORD waitFrom = GetTickCount();
    while (!chordDown(modifier, t) && GetTickCount() - waitFrom < kPatienceMs) Sleep(1);
    if (!chordDown(modifier, t)) break;
    QueryPerformanceCounter(&said);
    OutputDebugStringA(lines[chord % 2]);
    while (GetAsyncKeyState(modifier) & 0x8000) SwitchToThread();
    QueryPerformanceCounter(&up);
    ms.push_back(1000.0 * static_cast<double>(up.QuadPart - said.QuadPart) / static_cast<double>(frequency.QuadPart));
  }
  TerminateProcess(load.hProcess, 0);
  if (ms.size() != static_cast<std::size_t>(chords))
    return fail(("the take held only " + std::to_string(ms.size()) + " chords of " + std::to_string(chords)).c_str());
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double share) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(share * static_cast<double>(ms.size())))]; };
  const bool met = at(0.99) <= kFrameMs;
  // On standard error: standard output is the pipe into lumaset-takes.
  std::fprintf(stderr, "take release latency (%d busy loops)  p50 %.2f ms  p99 %.2f ms  max %.2f ms over %zu chords   goal p99 %.0f ms  %s\n",
              loops, at(0.5), at(0.99), ms.back(), ms.size(), kFrameMs, met ? "met" : "MISSED");
  return met ? 0 : 1;
}

int sayNoise() {
  const DWORD start = GetTickCount();
  for (HANDLE ready; (ready = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY")) == nullptr; Sleep(10))
    if (GetTickCount() - start > kPatienceMs) return fail("no DBWIN listener came");
  const std::string lines[] = {
      "another program's line",
      "Lumaset stage 1: chord NOPE 1",
      "Lumaset stage 1: menu actor up",
      "Lumaset stage 1: chord INSERT 1",
      "Lumaset stage 9: door 1 in",
      "Lumaset 2.2: \x1B[2J\x07\x08\x7F\xFF",
      "Lumaset " + std::string(8000, 'x'),
  };
  for (int round = 0; round < 20; ++round)
    for (const std::string& line : lines) OutputDebugStringA(line.c_str());
  return 0;
}

int sayLine() {
  OutputDebugStringA(kLine);
  return 0;
}

// One listener on the DBWIN protocol: the buffer is the sender's process id and its text; the
// sender waits for "buffer ready", writes, and sets "data ready".
int probeDebugOutput() {
  HANDLE bufferReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
  HANDLE dataReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER");
  const auto* buffer = mapping == nullptr ? nullptr : static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4096));
  if (bufferReady == nullptr || dataReady == nullptr || buffer == nullptr) return fail("cannot set up the listener");
  const PROCESS_INFORMATION child = startChild("say");
  if (child.hProcess == nullptr) return fail("cannot start the child");
  bool heard = false;
  while (!heard) {
    SetEvent(bufferReady);
    if (WaitForSingleObject(dataReady, kPatienceMs) != WAIT_OBJECT_0) break;
    DWORD pid = 0;
    std::memcpy(&pid, buffer, sizeof pid);
    heard = pid == child.dwProcessId && std::strncmp(buffer + sizeof pid, kLine, 4096 - sizeof pid) == 0;
  }
  childStatus(child);
  if (!heard) return fail("the child's line never reached the DBWIN listener");
  std::puts("lumaset-wine-probe: OutputDebugStringA reached a DBWIN listener in another process");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc >= 2 ? argv[1] : "";
  if (role == "companion" && argc >= 3) return driveCompanion(argc, argv);
  if (role == "latency-game" && argc == 4) return latencyGame(std::atoi(argv[2]), std::atoi(argv[3]));
  if (role == "busy" && argc == 3) return busy(std::atoi(argv[2]));
  if (role == "handler-child" && argc == 3) return handlerChild(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  if (argc != 2) role.clear();
  if (role == "keys") return probeKeys();
  if (role == "read-keys") return readKeys();
  if (role == "debug-output") return probeDebugOutput();
  if (role == "say") return sayLine();
  if (role == "say-noise") return sayNoise();
  if (role == "stop-take") return stopTake();
  if (role == "key-sweep") return keySweep();
  if (role == "read-sweep") return readSweep();
  if (role == "console-ways-out") return consoleWaysOut();
  std::fputs("usage: lumaset-wine-probe keys|debug-output|stop-take|say-noise|key-sweep|console-ways-out\n"
             "       lumaset-wine-probe companion [ARG...] -- STEP...\n", stderr);
  return 2;
}
