// lumaset-takes: the game's side of a take. Shows what Lumaset says on the debug output (its
// report, then the stage's lines) and plays a take file into the game with SendInput, holding
// each chord until the stage has acted on it. The take player's logic is the simulator's own
// (scenes/take_player.h); this program only hears, presses and releases.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/version.h"
#include "platform/keys.h"
#include "scenes/scene.h"
#include "scenes/stage_line_reader.h"
#include "scenes/take_player.h"
#include "tools/takes/debug_output_listener.h"
#include "tools/takes/key_presser.h"
#include "tools/takes/report_watch.h"

namespace takes {
namespace {

// The start key: F3, which the stage never reads, so pressing it in the game does nothing there.
constexpr int kStartKey = VK_F3;
constexpr std::string_view kStartKeyName = "F3";
constexpr bool stageNeverReads(int virtualKey) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (lumaset::virtualKey(row.key) == virtualKey) return false;
  return true;
}
static_assert(stageNeverReads(kStartKey), "the start key must be one the stage never reads");

// How often the loop looks round when nothing is heard: the start key and a take's deadlines. A
// line wakes it at once.
constexpr DWORD kLookRoundMs = 5;

constexpr const char* kUsage = "usage: lumaset-takes [TAKE] [--start-at-take-time]\n"
                               "       lumaset-takes --help | --version\n";

constexpr const char* kHelp =
    "Shows what Lumaset says in the game (its report of the game build it recognised, then each\n"
    "thing the stage does on its keys), and plays a take file into the game.\n"
    "Start lumaset-takes first, then the game: the report comes once, when Lumaset is loaded.\n"
    "  (no TAKE)      only show what Lumaset says, until Ctrl+C\n"
    "  TAKE           the take file to play (rehearse it first with lumaset-sim TAKE); a file with\n"
    "                 faults is refused, every fault listed, before anything is pressed\n"
    "  --start-at-take-time\n"
    "                 start the take by the clock instead of the start key: its 'at T take' time\n"
    "                 after Lumaset's report was heard\n"
    "Playing: on the stage, with the game's window in front, press F3 to start the take; F3 again\n"
    "stops it. F3 is a key the stage never reads. Each step is said as it starts and as the stage\n"
    "acts on it; a step the stage does not act on within its time-out stops the take, saying\n"
    "where and why. Every key pressed is released on every way out: the end of the take, F3,\n"
    "Ctrl+C, closing this window. Without Lumaset's report nothing is pressed: keys would go to\n"
    "whatever window is in front.\n"
    "The take's timed lines (player moves, resets, shutdowns, 'at T press') are the simulator's:\n"
    "they are not played into the game.\n"
    "Lines of other programs on the debug output are not shown. lumaset-takes writes no files.\n"
    "Exit status: 0 the take played to its end (or, without a take, Ctrl+C); 1 the take stopped\n"
    "or could not start; 2 bad arguments or a take file with faults.\n";

struct Options {
  std::string take;
  bool startByClock = false;
  bool help = false;
  bool version = false;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") options.help = true;
    else if (arg == "--version") options.version = true;
    else if (arg == "--start-at-take-time") options.startByClock = true;
    else if (!arg.empty() && !arg.starts_with("-") && options.take.empty()) options.take = arg;
    else {
      std::fprintf(stderr, "lumaset-takes: unknown argument '%s'\n", takes::shownLine(arg).c_str());
      return std::nullopt;
    }
  }
  if (options.startByClock && options.take.empty()) {
    std::fputs("lumaset-takes: --start-at-take-time needs a take\n", stderr);
    return std::nullopt;
  }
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

// Every line said with the time since the program started.
// The parts are joined by scenes::concat: the cross compiler misreads inlined string additions.
void say(std::uint32_t ms, std::initializer_list<std::string_view> parts) {
  std::printf("%s  %s\n", scenes::formatTime(ms).c_str(), scenes::concat(parts).c_str());
  std::fflush(stdout);
}

std::string keyNames(const std::vector<int>& keys) {
  std::string names;
  for (int key : keys) {
    if (!names.empty()) names += ' ';
    names += scenes::keyName(key);
  }
  return names;
}

class Session {
 public:
  Session(const Options& options, std::optional<scenes::Scenario> scene)
      : options_(options), scene_(std::move(scene)) {
    if (scene_) player_.emplace(scene_->file, *scene_->take, stage_);
  }

  int run();

 private:
  void hearAll();
  void hear(const DebugLine& line);
  void apply(const scenes::TakeActions& actions);
  void startKey();
  bool startByClock();
  void startTake();
  std::optional<int> outcome();

  const Options& options_;
  std::optional<scenes::Scenario> scene_;
  scenes::StageView stage_;  // every line of the game's, a take running or not
  std::optional<scenes::TakePlayer> player_;
  Clock clock_;
  DebugOutputListener listener_;
  ReportWatch watch_;
  std::optional<std::uint32_t> reportAtMs_;
  bool startKeyWasDown_ = false;
  bool refusedForNoGame_ = false;
};

void Session::hearAll() {
  std::deque<DebugLine> lines;
  listener_.take(lines);
  for (const DebugLine& line : lines) hear(line);
}

void Session::hear(const DebugLine& line) {
  const std::uint32_t now = clock_.nowMs();
  switch (watch_.hear(line.process, line.text)) {
    case Heard::ignored: return;
    case Heard::otherVersion:
      say(now, {"another Lumaset said: ", shownLine(line.text), " (this lumaset-takes reads Lumaset " LUMASET_VERSION ")"});
      return;
    case Heard::report:
      // A new report is a game loaded anew: a take playing into the old one stops there.
      if (player_ && player_->running())
        apply(player_->abort(now, "Lumaset was loaded again (the game was started again)"));
      reportAtMs_ = now;
      say(now, {"game (process ", std::to_string(line.process), "): ", shownLine(line.text)});
      if (watch_.state() == GameState::leftAlone) say(now, {"Lumaset left this game alone: the stage will not run, and no take can play."});
      return;
    case Heard::fromTheGame: break;
  }
  const std::optional<scenes::StageLine> stage = scenes::readStageLine(line.text);
  if (stage) say(now, {"stage: ", scenes::describeStageLine(*stage)});
  else say(now, {"game: ", shownLine(line.text)});
  if (player_) apply(player_->hear(line.text, now));
  else stage_.hear(line.text);
}

void Session::apply(const scenes::TakeActions& actions) {
  KeyPresser& keys = KeyPresser::instance();
  for (const scenes::TakeAction& action : actions) {
    switch (action.kind) {
      case scenes::TakeAction::Kind::stepStarted:
        say(action.timeMs, {scene_->file, ":", std::to_string(action.line), ": ", action.what});
        break;
      case scenes::TakeAction::Kind::keysDown:
        if (!keys.press(action.keys)) say(action.timeMs, {"  Windows took no key of ", keyNames(action.keys)});
        else say(action.timeMs, {"  down ", keyNames(action.keys)});
        break;
      case scenes::TakeAction::Kind::keysUp:
        keys.release(action.keys);
        say(action.timeMs, {"  up ", keyNames(action.keys)});
        break;
      case scenes::TakeAction::Kind::heard: break;  // every stage line is shown as it comes
      case scenes::TakeAction::Kind::corrected:
      case scenes::TakeAction::Kind::heldBack:
      case scenes::TakeAction::Kind::wentOn: say(action.timeMs, {"  ", action.what}); break;
      // The step was said as it started; its end names it again, a tap with its count.
      case scenes::TakeAction::Kind::stepDone: say(action.timeMs, {"  done: ", action.what}); break;
      case scenes::TakeAction::Kind::finished: say(action.timeMs, {"the take played to its end"}); break;
      case scenes::TakeAction::Kind::stopped: say(action.timeMs, {"the take stopped: ", action.what}); break;
    }
  }
}

// No keys go anywhere without the game's report: in front may be any window.
void Session::startTake() {
  const std::uint32_t now = clock_.nowMs();
  if (watch_.state() == GameState::patched) {
    say(now, {"the take starts"});
    apply(player_->start(now));
    return;
  }
  refusedForNoGame_ = true;
  if (watch_.state() == GameState::leftAlone) say(now, {"nothing is pressed: Lumaset left this game alone."});
  else say(now, {"nothing is pressed: ", noReportAdvice(watch_)});
}

void Session::startKey() {
  const bool down = (GetAsyncKeyState(kStartKey) & 0x8000) != 0;
  const bool pressed = down && !startKeyWasDown_;
  startKeyWasDown_ = down;
  if (!pressed || !player_) return;
  if (!player_->started() && !options_.startByClock) return startTake();
  if (player_->running()) apply(player_->abort(clock_.nowMs(), scenes::concat({kStartKeyName, " was pressed"})));
}

// With --start-at-take-time: true once it is time, and the take was started or refused.
bool Session::startByClock() {
  if (!options_.startByClock || player_->started()) return false;
  const std::uint32_t base = reportAtMs_.value_or(0);
  if (clock_.nowMs() < base + scene_->take->startMs) return false;
  startTake();
  return true;
}

// The exit status, once the session is over.
std::optional<int> Session::outcome() {
  const LONG event = InterlockedCompareExchange(&consoleEvent, -1, -1);
  if (event >= 0) {
    const std::uint32_t now = clock_.nowMs();
    if (player_ && player_->running()) apply(player_->abort(now, consoleEventName(event)));
    KeyPresser::instance().releaseAll();
    say(now, {"stopped: ", consoleEventName(event), "; every key is up"});
    return player_ && !player_->finished() ? 1 : 0;
  }
  if (refusedForNoGame_ && options_.startByClock) return 1;
  if (!player_ || !player_->started() || player_->running()) return std::nullopt;
  return player_->finished() ? 0 : 1;
}

int Session::run() {
  const std::string why = listener_.start();
  if (!why.empty()) {
    std::fprintf(stderr, "lumaset-takes: %s\n", why.c_str());
    return 1;
  }
  // Released keys must reach the game within a frame of the stage's line: this program's two
  // threads go before the game's own.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  say(0, {"lumaset-takes " LUMASET_VERSION ": listening for Lumaset's report (start the game now, if it is not running)"});
  if (scene_) {
    say(0, {"take ", scene_->file, ": ", std::to_string(scene_->take->steps.size()), " steps"});
    if (!scene_->events.empty()) say(0, {"  its timed lines are the simulator's: they are not played here"});
    if (!options_.startByClock) say(0, {"  on the stage, press ", kStartKeyName, " to start it, and again to stop it"});
  }
  for (;;) {
    hearAll();
    startKey();
    startByClock();
    if (player_ && player_->running()) apply(player_->tick(clock_.nowMs()));
    if (const std::optional<int> status = outcome()) {
      KeyPresser::instance().releaseAll();
      return *status;
    }
    listener_.waitForALine(kLookRoundMs);
  }
}

// The take file, or the exit status of its refusal.
std::optional<scenes::Scenario> readTake(const std::string& file, int& status) {
  scenes::ParsedScenario parsed = scenes::loadScenario(file);
  if (parsed.error) {
    for (const scenes::ScenarioError& error : parsed.errors) std::fprintf(stderr, "%s\n", error.message().c_str());
    status = 2;
    return std::nullopt;
  }
  if (!parsed.scenario.take) {
    std::fprintf(stderr, "%s: holds no take ('at T take' and its steps): nothing to play\n", file.c_str());
    status = 2;
    return std::nullopt;
  }
  return std::move(parsed.scenario);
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
  const std::optional<takes::Options> options = takes::parse(argc, argv);
  if (!options) {
    std::fputs(takes::kUsage, stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(takes::kUsage, stdout);
    std::fputs(takes::kHelp, stdout);
    return 0;
  }
  if (options->version) {
    std::puts("lumaset-takes " LUMASET_VERSION);
    return 0;
  }
  std::optional<scenes::Scenario> scene;
  if (!options->take.empty()) {
    int status = 0;
    scene = takes::readTake(options->take, status);
    if (!scene) return takes::keepingTheWindowOpen(status);
  }
  takes::KeyPresser::guardEveryWayOut(&takes::onConsoleStop);
  takes::Session session(*options, std::move(scene));
  return takes::keepingTheWindowOpen(session.run());
}
