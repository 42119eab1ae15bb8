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
//   lumaset-wine-probe ctrl-c-take TAKE [OPTION]
//                                    for a take test: runs ../lumaset-takes.exe TAKE [OPTION] in
//                                    a console of its own, its output passed on to standard
//                                    output; once SPACE is held, Ctrl+C in that console, and
//                                    SPACE must go up and the program end with status 1
//
// Exit status 0 when the service worked both ways it must (down and up; the child's line, with
// its process id), 1 when it did not, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// Passes the child's output on as it comes, on a thread of its own.
DWORD WINAPI passOn(LPVOID pipe) {
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    std::fwrite(buffer, 1, read, stdout);
    std::fflush(stdout);
  }
  return 0;
}

int ctrlCTake(int argc, char** argv) {
  char self[MAX_PATH];
  const std::string path(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  std::string command(1, '"');
  command.append(folder).append("..\\lumaset-takes.exe\"");
  for (int i = 2; i < argc; ++i) command.append(" \"").append(argv[i]).append("\"");
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return fail("cannot make a pipe");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &child))
    return fail("cannot start lumaset-takes.exe");
  CloseHandle(writeEnd);
  HANDLE reader = CreateThread(nullptr, 0, &passOn, readEnd, 0, nullptr);
  const bool held = waitForSpace(true, 6 * kPatienceMs);
  Sleep(300);
  // Ctrl+C goes to every process of a console: this one leaves its own and joins the child's,
  // ignoring the event itself.
  FreeConsole();
  const bool joined = AttachConsole(child.dwProcessId) != 0;
  SetConsoleCtrlHandler(nullptr, TRUE);
  const bool sent = joined && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  const bool released = held && sent && waitForSpace(false, kPatienceMs);
  const int status = childStatus(child);
  WaitForSingleObject(reader, kPatienceMs);
  if (!held || !sent) return fail(held ? "cannot send Ctrl+C to lumaset-takes' console" : "SPACE was never held");
  if (!released) return fail("SPACE stayed down after Ctrl+C");
  if (status != 1) return fail("lumaset-takes did not end with status 1 after Ctrl+C");
  std::fputs("lumaset-wine-probe: Ctrl+C while SPACE was held: SPACE went up\n", stderr);
  return 0;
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
  if (role == "ctrl-c-take" && argc >= 3) return ctrlCTake(argc, argv);
  if (argc != 2) role.clear();
  if (role == "keys") return probeKeys();
  if (role == "read-keys") return readKeys();
  if (role == "debug-output") return probeDebugOutput();
  if (role == "say") return sayLine();
  if (role == "say-noise") return sayNoise();
  if (role == "stop-take") return stopTake();
  std::fputs("usage: lumaset-wine-probe keys|debug-output|stop-take|say-noise|ctrl-c-take TAKE [OPTION]\n", stderr);
  return 2;
}
