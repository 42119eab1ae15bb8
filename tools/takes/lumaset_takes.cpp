// lumaset-takes: the game's side of a take. Shows what Lumaset says on the debug output (its
// report, then the stage's lines) and plays a take file into the game with SendInput, holding
// each chord until the stage has acted on it, as often as the user starts it. What it decides is
// the companion's (tools/takes/companion.h, portable and tested natively) and the take player's
// (scenes/take_player.h, the simulator's own); this program only hears, watches the game's
// process and window, presses and releases.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/version.h"
#include "platform/keys.h"
#include "scenes/scene.h"
#include "scenes/take_player.h"
#include "tools/takes/debug_output_listener.h"
#include "tools/takes/key_presser.h"
#include "tools/takes/companion.h"
#include "tools/takes/launcher.h"
#include "tools/takes/press_watch.h"
#include "tools/takes/report_watch.h"

namespace takes {
namespace {

static_assert(kStartKey == VK_F3);
constexpr bool stageNeverReads(int virtualKey) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (lumaset::virtualKey(row.key) == virtualKey) return false;
  return true;
}
static_assert(stageNeverReads(kStartKey), "the start key must be one the stage never reads");
static_assert(kRecordKey == VK_F2);
static_assert(stageNeverReads(kRecordKey) && kRecordKey != kStartKey, "the record key must be one the stage never reads");

// How often the loop looks round when nothing is heard: the start key, the game's process and
// window, a take's deadlines. A line wakes it at once.
constexpr DWORD kLookRoundMs = 5;

constexpr const char* kUsage = "usage: lumaset-takes [TAKE] [--record FILE [--replace]] [--verbose] [--start-at-take-time]\n"
                               "       lumaset-takes --launch GAME.exe [TAKE] [--record FILE [--replace]] [--verbose]\n"
                               "                     [-- GAME'S ARGUMENTS]\n"
                               "       lumaset-takes --help | --version\n";

constexpr const char* kHelp =
    "Shows what Lumaset says in the game (its report of the game build it recognised, then each\n"
    "thing the stage does on its keys), and plays a take file into the game, as often as you like.\n"
    "Start lumaset-takes first, then the game: the report comes once, when Lumaset is loaded. Keep\n"
    "it open for the evening: when the game is started again, its new report is heard.\n"
    "  (no TAKE)      only show what Lumaset says, until closed\n"
    "  TAKE           the take file to play (rehearse it first with lumaset-sim TAKE); it is read\n"
    "                 again at each start, so it can be mended between takes; a file with faults\n"
    "                 plays nothing, every fault listed\n"
    "  --verbose      each key pressed and released, each stage line and each step's start too\n"
    "  --launch GAME.exe\n"
    "                 start the game with lumaset.dll (the one beside lumaset-takes.exe) loaded\n"
    "                 before the game runs any code of its own, in the game's own folder, then go\n"
    "                 on as above; lumaset-takes ends when that game ends. What follows -- is\n"
    "                 passed to the game\n"
    "  --record FILE  record what the stage does as a take, from Lumaset's report on, and write it\n"
    "                 into FILE when F2 is pressed, the game ends or lumaset-takes is closed; a\n"
    "                 FILE that is there is refused\n"
    "  --replace      let --record write over its FILE\n"
    "  --start-at-take-time\n"
    "                 play the take once, by the clock instead of the start key: its 'at T take'\n"
    "                 time after Lumaset's report was heard; then end\n"
    "Playing: on the stage, with the game's window in front, press F3 to play the take; F3 again\n"
    "stops it; once it is over, F3 plays it again. F3 is a key the stage never reads. Each step is\n"
    "said as it ends, with the keys it pressed and what the stage said; each take ends with a\n"
    "summary. A step the stage does not act on within its time-out stops the take, saying where\n"
    "and why. Keys go down only while the game's window is in front: otherwise the take waits,\n"
    "its time-out paused, and goes on when the game is back in front. Every key pressed is\n"
    "released on every way out: the end of the take, F3, the game ending, Ctrl+C, closing this\n"
    "window. Without Lumaset's report nothing is pressed.\n"
    "Recording: on the stage, F2 (another key the stage never reads) starts a recording of what you\n"
    "play: each thing the stage does becomes a step (a chord, the value a menu chose, a door, the\n"
    "tutorial skipped), with the pauses you made between them. F2 again writes it, into\n"
    "recorded.scn, or recorded-2.scn and on when that is there: no file is ever written over but the\n"
    "one --record --replace names. A file that cannot be written is shown whole instead.\n"
    "The take's timed lines (player moves, resets, shutdowns, 'at T press') are the simulator's:\n"
    "they are not played into the game.\n"
    "Lines of other programs on the debug output are not shown. lumaset-takes writes no files but\n"
    "the takes it records.\n"
    "Exit status: 0 closed between takes (with --start-at-take-time: the take played to its end);\n"
    "1 closed while a take played (the take stopped or could not start), or with --launch: the\n"
    "game could not be started, the DLL could not be loaded into it, or Lumaset left it alone;\n"
    "2 bad arguments, or with --start-at-take-time a take file with faults.\n";

// The options of this program: the companion's, and the game to start.
struct Options {
  CompanionOptions companion;
  std::string launch;                  // the game's program, "" for a game started by the user
  std::vector<std::string> gameArguments;
};

std::optional<Options> refuse(const std::string& why) {
  std::fprintf(stderr, "lumaset-takes: %s\n", why.c_str());
  return std::nullopt;
}

std::optional<Options> parse(int argc, char** argv, bool& help, bool& version) {
  Options options;
  CompanionOptions& companion = options.companion;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") help = true;
    else if (arg == "--version") version = true;
    else if (arg == "--start-at-take-time") companion.startByClock = true;
    else if (arg == "--verbose") companion.verbose = true;
    else if (arg == "--replace") companion.replace = true;
    else if (arg == "--record" && i + 1 < argc && argv[i + 1][0] != '\0') companion.record = argv[++i];
    else if (arg == "--record") return refuse("--record needs the file to write");
    else if (arg == "--launch" && i + 1 < argc && argv[i + 1][0] != '\0') options.launch = argv[++i];
    else if (arg == "--launch") return refuse("--launch needs the game's program");
    else if (arg == "--" && !options.launch.empty()) options.gameArguments.assign(argv + i + 1, argv + argc), i = argc;
    else if (!arg.empty() && !arg.starts_with("-") && companion.take.empty()) companion.take = arg;
    else return refuse("unknown argument '" + takes::shownLine(arg) + "'");
  }
  if (companion.startByClock && companion.take.empty()) return refuse("--start-at-take-time needs a take");
  if (companion.replace && companion.record.empty()) return refuse("--replace goes with --record FILE");
  companion.launched = !options.launch.empty();
  return options;
}

// The one console event that came (Ctrl+C, a closed window...), or -1; written by the console's
// handler thread after it has released every key.
volatile LONG consoleEvent = -1;
void onConsoleStop(DWORD event) { InterlockedExchange(&consoleEvent, static_cast<LONG>(event)); }

const char* consoleEventName(LONG event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the window was closed";
    default: return "Windows ended the session";
  }
}

class Clock {
 public:
  std::uint32_t nowMs() const { return static_cast<std::uint32_t>(GetTickCount64() - start_); }

 private:
  ULONGLONG start_ = GetTickCount64();
};

// The companion's hands on Windows: SendInput through the one presser, lines on the console.
class WindowsHands final : public Hands {
 public:
  bool press(std::span<const int> keys) override { return KeyPresser::instance().press(keys); }
  void release(std::span<const int> keys) override { KeyPresser::instance().release(keys); }
  void releaseAll() override { KeyPresser::instance().releaseAll(); }
  // Each line with the time since the program started; a take file's faults as lumaset-sim
  // lists them.
  void say(std::uint32_t ms, std::string_view line, bool fault) override {
    if (fault) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    else std::printf("%s  %.*s\n", scenes::formatTime(ms).c_str(), static_cast<int>(line.size()), line.data());
    std::fflush(fault ? stderr : stdout);
  }
  bool fileExists(const std::string& path) override { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Without replace, the file is made only where none is, so no file is written over even if one
  // came meanwhile.
  std::string writeFile(const std::string& path, const std::string& text, bool replace) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return systemMessage(GetLastError());
    DWORD written = 0;
    const bool wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    const DWORD why = GetLastError();
    const bool closed = CloseHandle(file) != 0;
    if (wrote && closed) return "";
    DeleteFileA(path.c_str());
    return systemMessage(wrote ? GetLastError() : why);
  }
  std::string wallClock() override {
    SYSTEMTIME now;
    GetSystemTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u UTC", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    return text;
  }
};

// The game's process, watched for its end, and whether one of its windows is in front.
class GameWatch {
 public:
  ~GameWatch() { forget(); }
  // Follows the process the companion names (0: none).
  void follow(std::uint32_t process) {
    if (process == process_) return;
    forget();
    process_ = process;
    if (process != 0) handle_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  }
  // The process has ended (or could not be opened at all: a report from a process gone already).
  bool ended() const { return process_ != 0 && (handle_ == nullptr || WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0); }
  bool inFront() const {
    DWORD owner = 0;
    const HWND front = GetForegroundWindow();
    return front != nullptr && GetWindowThreadProcessId(front, &owner) != 0 && owner == process_;
  }

 private:
  void forget() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
    process_ = 0;
  }
  std::uint32_t process_ = 0;
  HANDLE handle_ = nullptr;
};

std::wstring wide(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? length - 1 : 0);
  return out;
}

std::string narrow(const std::wstring& text) {
  std::string out(text.size() * 4 + 1, '\0');
  const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(length > 0 ? length - 1 : 0);
  return out;
}

std::wstring besideThisProgram(const wchar_t* file) {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  const auto slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + file;
}

// Starts the game with the DLL loaded: its process, or nullptr with what went wrong said.
HANDLE launchTheGame(const Options& options, Hands& hands) {
  const std::wstring dll = besideThisProgram(L"lumaset.dll");
  const std::string game = shownLine(options.launch);
  if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "lumaset-takes: no lumaset.dll beside lumaset-takes.exe (looked for %s): nothing started\n",
                 shownLine(narrow(dll)).c_str());
    return nullptr;
  }
  std::wstring arguments;
  for (const std::string& argument : options.gameArguments)
    arguments.append(arguments.empty() ? L"" : L" ").append(quotedArgument(wide(argument)));
  const Launched launched = launchWithTheDll({wide(options.launch), arguments, dll});
  if (!launched.failure.empty()) {
    std::fprintf(stderr, "lumaset-takes: %s: %s%s\n", game.c_str(), launched.failure.c_str(),
                 launched.process != nullptr ? "; the game goes on without Lumaset" : "");
    if (launched.process != nullptr) CloseHandle(launched.process);
    return nullptr;
  }
  hands.say(0, scenes::concat({"started ", game, " (process ", std::to_string(launched.processId), ") with ",
                            shownLine(narrow(dll)), " loaded before the game's own code"}));
  return launched.process;
}

// The exit status once the game lumaset-takes started has ended: the companion's, or 1 when
// Lumaset never ran in it.
int launchedGameEnded(Companion& companion, HANDLE game, std::uint32_t nowMs) {
  DWORD status = 0;
  GetExitCodeProcess(game, &status);
  companion.gameGone(nowMs);
  companion.close(nowMs, "the game lumaset-takes started has ended (exit status " + std::to_string(status) + ")");
  return companion.gameState() == GameState::patched ? *companion.exitStatus() : 1;
}

int run(Companion& companion, const Options& options, Hands& hands) {
  if (!companion.begin()) return *companion.exitStatus();
  DebugOutputListener listener;
  const std::string why = listener.start();
  if (!why.empty()) {
    std::fprintf(stderr, "lumaset-takes: %s\n", why.c_str());
    return 1;
  }
  // Released keys must reach the game within a frame of the stage's line: this program goes
  // before the game and whatever else the machine runs.
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  Clock clock;
  HANDLE launched = nullptr;
  if (!options.launch.empty() && (launched = launchTheGame(options, hands)) == nullptr) return 1;
  GameWatch game;
  PressWatch startKey, recordKey;
  std::deque<DebugLine> lines;
  for (;;) {
    listener.take(lines);
    for (const DebugLine& line : lines) companion.hear(line.process, line.text, clock.nowMs());
    lines.clear();
    game.follow(companion.gameProcess());
    if (game.ended()) companion.gameGone(clock.nowMs());
    companion.inFront(companion.gameProcess() != 0 && game.inFront(), clock.nowMs());
    if (startKey.pressed((GetAsyncKeyState(kStartKey) & 0x8000) != 0)) companion.startKey(clock.nowMs());
    if (recordKey.pressed((GetAsyncKeyState(kRecordKey) & 0x8000) != 0)) companion.recordKey(clock.nowMs());
    companion.tick(clock.nowMs());
    const LONG event = InterlockedCompareExchange(&consoleEvent, -1, -1);
    if (event >= 0) companion.close(clock.nowMs(), consoleEventName(event));
    if (launched != nullptr && WaitForSingleObject(launched, 0) == WAIT_OBJECT_0) {
      // Every line the game said reached the listener before its end: each waited for it.
      listener.take(lines);
      for (const DebugLine& line : lines) companion.hear(line.process, line.text, clock.nowMs());
      const int status = launchedGameEnded(companion, launched, clock.nowMs());
      KeyPresser::instance().releaseAll();
      return status;
    }
    if (const std::optional<int> status = companion.exitStatus()) {
      KeyPresser::instance().releaseAll();
      return *status;
    }
    listener.waitForALine(kLookRoundMs);
  }
}

// A window opened for this program alone (a take file dropped on it, a double click) would close
// with its last words unread: it waits for ENTER first. A command prompt's window, or none at
// all (a pipe, a test), is left as it is.
int keepingTheWindowOpen(int status) {
  DWORD processes[2];
  DWORD mode = 0;
  if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return status;
  std::fputs("press ENTER to close this window\n", stdout);
  std::fflush(stdout);
  std::getchar();
  return status;
}

}  // namespace
}  // namespace takes

int main(int argc, char** argv) {
  bool help = false, version = false;
  const std::optional<takes::Options> options = takes::parse(argc, argv, help, version);
  if (!options) {
    std::fputs(takes::kUsage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(takes::kUsage, stdout);
    std::fputs(takes::kHelp, stdout);
    return 0;
  }
  if (version) {
    std::puts("lumaset-takes " LUMASET_VERSION);
    return 0;
  }
  takes::KeyPresser::guardEveryWayOut(&takes::onConsoleStop);
  takes::WindowsHands hands;
  takes::Companion companion(options->companion, hands);
  return takes::keepingTheWindowOpen(takes::run(companion, *options, hands));
}
