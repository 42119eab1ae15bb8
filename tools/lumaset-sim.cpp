// lumaset-sim: runs the system's scripts on the substitute host in virtual time, playing a
// scenario of keys and player moves, and shows what happened.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <cstring>
#include <string_view>
#include <vector>

#include "bridge/version.h"
#include "substitute/native_system.h"
#include "substitute/scenario.h"
#include "tools/demo_scenario.h"
#include "tools/stage_labels.h"

namespace {

// What works so far, shown when no scenario is given; it grows with the system. Its text is
// tools/demo.scn, which the end-to-end harness plays too.
constexpr std::string_view kDemoScenario = kDemoScenarioText;

constexpr const char* kHelpFooter = R"(
Without SCENARIO the built-in demo runs (shown below); with - the scenario is read from
standard input.

SCENARIO FILES
  One instruction a line; '#' starts a comment. Times are virtual milliseconds since the host
  started and never go back from one line to the next.
    set frame-ms N              length of a host frame, default 20 (before any 'at')
    set model-load-frames N     frames a model takes to load, default 3 (before any 'at')
    at T down KEY...            the keys go down at T
    at T up KEY...              the keys go up at T
    at T press KEY... for MS    the keys go down at T and up at T + MS
    at T player X Y Z           the host moves the player to X Y Z, as if walked
    at T reset                  the host starts its scripts afresh, as a new game: a new world
    at T shutdown               the host ends its scripts
    run T                       run until T; the last instruction
  An event at T takes effect before the first frame that starts at or after T; events of equal
  time in the order of their lines. Virtual time ends at 4294967295 ms (about 1193 hours): a
  run whose last frame would start later is refused.
  Keys are the ones the system reads, by their Windows virtual-key names without "VK_", in any
  case: INSERT DELETE HOME END PRIOR NEXT BACK SPACE TAB LSHIFT RSHIFT LCONTROL RCONTROL LMENU
  RMENU F4..F12 OEM_COMMA OEM_PERIOD, the letters A..Z and the digits 0..9; PAGEUP, PAGEDOWN
  and BACKSPACE stand for PRIOR, NEXT and BACK. The stage reads the left and right SHIFT,
  CONTROL and ALT (MENU) keys apart, so there is no SHIFT, CONTROL, CTRL, ALT or MENU. The
  stage reads each key at fixed moments: a main-loop chord once a pass (about 660 ms), a menu
  key every three frames or so, so hold a chord a little under a pass and tap a menu key for
  two or three frames (--keys shows each read).

TIMELINE (standard output, written as the run goes)
  One line for each thing that happened, in virtual time (minutes:seconds.milliseconds):
    00:00.000  host       thread 1 started on the host's first script
    00:00.000  thread 1   nameThread("MAIN")
    00:00.280  thread 1   createCar(191, 5.47, 960.943, 9.973, car 1)  -> car 1 (model 191) created ...
    00:00.280  thread 1   SCREEN message: Welcome to Lumaset, version 2.2!  (!WELC_1, 5000 ms)
    00:15.680  thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> no
    00:20.000  scenario   player to (2.47, 962.943, 9.973)
    00:20.080  thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> yes
    00:20.080  host       thread 2 started
    00:32.000  host       thread 2 ended by the fresh start
    01:01.140  thread 3   WARNING: destroyCar: car 5 is gone (destroyed)
  The second column is who acted: the host, the scenario, or the script thread by its id.
  Commands are shown by name with their arguments decoded from the bytes the host executed; a
  variable is shown by the handle it holds once the command has run (car 3, actor 7, player 1,
  marker 1), other variables as $k, the script's local slot k. After "->" come the world's
  words for the effect; every test shows its result (yes or no, or the world's words). A
  WARNING line follows a command on a gone or unknown handle or with a value the host would
  not take. The host notes each script thread it starts and each one a fresh start or a
  shutdown ends. SCREEN lines are the texts as the player sees them: "~r~WORD~h~" is shown as
  *WORD*, "~b~WORD~h~" as _WORD_, and "~1~" in a number text as the number. A block of up to
  32 lines that comes again at least three times in a row (a polling loop: a test, then a
  wait) is shown once, followed by "... the N lines above again R times, until TIME".
    --keys          adds "key NAME: down" or "key NAME: up" for every key the system reads
    --from T, --to T  only the lines from T to T (ms, or mm:ss.mmm as the timeline writes it)
    --thread N      only the lines of script thread N (its commands, texts, warnings, keys)
    --texts         only the SCREEN lines
  Then a summary: virtual time run, commands executed, texts shown, threads seen, warnings of
  the world (the first 20 listed) and the failure that stopped the run, if any.
  -q, --quiet prints only the summary. On a terminal, the run's progress is shown on standard
  error.

TRACE (--trace FILE, JSON Lines, written as the run goes)
  One object a line, in time order, with "t" (virtual ms) and "kind":
    "command"  "thread" (the twin's thread id) and "hex" (the command's bytes, opcode first)
    "text"     "thread", "style" (title, message or number), "key", "text" (tokens kept),
               "ms" and, for number texts, "number"
    "warning"  "thread" and "what", right behind the command that caused it
    "key"      with --keys: "thread", "key" and "down"
    "event"    "what" and "source" (scenario or host); a thread's start or end also "thread"

STATE (--state FILE, JSON)
  The world at the end: "t", the script threads (id, name, whether waiting and until when),
  the player (with "controlsLocked"), the live actors and cars, the markers, the clock, the
  weather, whether the screen is faded or fading, the presentation mode, the camera, the
  texts on the screen and the warnings (how many, and the first 20).

MAP (--map FILE.svg, --map-at T)
  A top-down picture of the stage area at the end of the run, or when virtual time reaches T:
  the player, each actor (by its stage slot, "group 2 ped 1" or "dummy", else by handle,
  "actor #7"), each car ("car 1", "car 2", else "car #3"), the markers and the spots the
  scripts test the player against (the stage marker's box, the doors' spots), each thing's
  path over the run as a dashed line, a scale and a legend. The area drawn fits what moved.

EXIT STATUS
  0 the run ended; 1 the host stopped on a malformed command, or an output could not be
  written (a full disk, a closed pipe), which is named; 2 bad input (an unknown instruction or
  key name, times out of order or beyond the last virtual time, a file that cannot be read or
  written, an option without its value), reported as FILE:LINE: REASON, every fault of the
  scenario up to 20, and nothing is run or written.

BUILT-IN DEMO
)";

// Shows how far the run has come, on one line that it rewrites.
void showProgress(std::uint32_t nowMs, std::uint32_t endMs) {
  std::fprintf(stderr, "\r%s of %s", substitute::formatTime(nowMs).c_str(), substitute::formatTime(endMs).c_str());
}

void clearProgress() { std::fprintf(stderr, "\r%*s\r", 24, ""); }

// Exactly one of the host thread and the script threads runs at any moment, so the simulator
// gains nothing from more cores, while every hand-off that crosses cores costs a wake-up there:
// kept on the core it starts on, it runs about 1.6 times faster. Threads started later inherit
// this; if the system refuses, the run goes on unpinned.
void keepThreadsOnOneCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int core = sched_getcpu();
  for (int c = 0; (core < 0 || !CPU_ISSET(core, &allowed)) && c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) core = c;
  if (core < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sched_setaffinity(0, sizeof one, &one);
}

// A time on the command line: milliseconds, or minutes and seconds as the timeline writes them
// ("01:05.120", "1:05").
std::optional<std::uint32_t> parseTime(const std::string& text) {
  std::uint64_t ms = 0;
  std::size_t at = 0;
  auto digits = [&](std::uint64_t& value, std::size_t most) {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < most) value = value * 10 + std::uint64_t(text[at++] - '0');
    return at > start;
  };
  std::uint64_t first = 0;
  if (!digits(first, 10)) return std::nullopt;
  if (at == text.size()) ms = first;
  else if (text[at] == ':') {
    ++at;
    std::uint64_t seconds = 0, fraction = 0;
    const std::size_t secondsAt = at;
    if (!digits(seconds, 2) || at - secondsAt != 2 || seconds > 59) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
      ++at;
      const std::size_t fractionAt = at;
      if (!digits(fraction, 3) || at - fractionAt != 3) return std::nullopt;
    }
    ms = first * 60000 + seconds * 1000 + fraction;
  }
  if (at != text.size() || ms > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(ms);
}

// Why a file cannot be written, or "" when it can be: checked before any output is opened, so
// that a bad path leaves every other file as it was.
std::string unwritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  if (fs::is_directory(file, error)) return "it is a directory";
  if (fs::exists(file, error)) return access(path.c_str(), W_OK) == 0 ? "" : "permission denied";
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!fs::is_directory(folder, error)) return "its folder does not exist";
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "its folder is not writable";
}

struct Output {
  const char* option;
  std::string path;
  std::ofstream file;
};

// Every output can be written and no two name the same file; then all are opened.
bool openOutputs(std::vector<Output*> outputs) {
  namespace fs = std::filesystem;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& output = *outputs[i];
    if (output.path.empty()) continue;
    if (const std::string why = unwritable(output.path); !why.empty()) {
      std::cerr << output.path << ": cannot write the file: " << why << '\n';
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      std::error_code error;
      if (!outputs[j]->path.empty() && fs::weakly_canonical(outputs[j]->path, error) == fs::weakly_canonical(output.path, error)) {
        std::cerr << output.path << ": " << outputs[j]->option << " and " << output.option << " name the same file\n";
        return false;
      }
    }
  }
  for (Output* output : outputs) {
    if (output->path.empty() || substitute::openOutput(output->path, output->file)) continue;
    std::cerr << output->path << ": cannot write the file\n";
    return false;
  }
  return true;
}

// Closes the file; "" when it was written in full, else why not.
std::string closeOutput(Output& output) {
  if (!output.file.is_open()) return {};
  output.file.close();
  if (!output.file.fail()) return {};
  return output.path + ": " + std::strerror(errno);
}

// Each output that failed is reported once: the run stops at the first failed write, and the
// same file may fail again when it is closed.
void reportWriteFailures(std::vector<std::string> failures) {
  std::vector<std::string> reported;
  for (const std::string& failure : failures) {
    const std::string file = failure.substr(0, failure.rfind(": "));
    if (failure.empty() || std::find(reported.begin(), reported.end(), file) != reported.end()) continue;
    reported.push_back(file);
    std::cerr << failure << '\n';
  }
}

struct Options {
  std::string scenario, trace, state, map;
  std::optional<std::string> mapAt, from, to;
  std::optional<std::int32_t> thread;
  bool quiet = false, keys = false, texts = false, version = false;
};

void addOptions(CLI::App& app, Options& o) {
  app.add_option("SCENARIO", o.scenario, "the scenario file, - for standard input; without it, the built-in demo")
      ->type_name("FILE");
  app.add_option("--trace", o.trace, "write every command, text, warning and event as JSON Lines")->type_name("FILE");
  app.add_option("--state", o.state, "write the world at the end as one JSON object")->type_name("FILE");
  app.add_option("--map", o.map, "draw the stage area at the end as an SVG picture")->type_name("FILE.svg");
  app.add_option("--map-at", o.mapAt, "draw the map when virtual time reaches T instead")->type_name("T");
  app.add_flag("-q,--quiet", o.quiet, "print only the summary");
  app.add_flag("--keys", o.keys, "add a timeline line for every key the system reads");
  app.add_option("--from", o.from, "show the timeline from T on (ms, or mm:ss.mmm)")->type_name("T");
  app.add_option("--to", o.to, "show the timeline up to T")->type_name("T");
  app.add_option("--thread", o.thread, "show only the lines of script thread N")->type_name("N");
  app.add_flag("--texts", o.texts, "show only the texts the player sees");
  app.add_flag("--version", o.version, "print the version and exit");
}

bool readTime(const std::optional<std::string>& text, const char* option, std::uint32_t& out) {
  if (!text) return true;
  const auto ms = parseTime(*text);
  if (!ms) {
    std::cerr << "lumaset-sim: " << option << ": '" << *text << "' is not a time (ms, or mm:ss.mmm)\n";
    return false;
  }
  out = *ms;
  return true;
}

void reportErrors(const substitute::ParsedScenario& parsed) {
  for (const substitute::ScenarioError& error : parsed.errors) std::cerr << error.message() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is a failed write, reported as such, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"lumaset-sim: runs Lumaset's scripts on the substitute host, in virtual time, playing a scenario."};
  Options o;
  addOptions(app, o);
  app.footer(std::string(kHelpFooter) + std::string(kDemoScenario));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (o.version) {
    std::cout << "lumaset-sim " LUMASET_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }

  substitute::TimelineOptions timeline;
  timeline.keys = o.keys;
  timeline.textsOnly = o.texts;
  timeline.thread = o.thread;
  std::uint32_t mapAt = 0;
  if (!readTime(o.from, "--from", timeline.fromMs) || !readTime(o.to, "--to", timeline.toMs) ||
      !readTime(o.mapAt, "--map-at", mapAt))
    return 2;
  if (o.mapAt && o.map.empty()) {
    std::cerr << "lumaset-sim: --map-at needs --map\n";
    return 2;
  }

  const substitute::ParsedScenario parsed = o.scenario.empty() ? substitute::parseScenario(kDemoScenario, "built-in demo")
                                                               : substitute::loadScenario(o.scenario);
  if (parsed.error) {
    reportErrors(parsed);
    return 2;
  }
  Output trace{"--trace", o.trace, {}}, state{"--state", o.state, {}}, map{"--map", o.map, {}};
  if (!openOutputs({&trace, &state, &map})) return 2;

  substitute::RunOutputs outputs;
  if (trace.file.is_open()) outputs.trace = &trace.file;
  if (state.file.is_open()) outputs.state = &state.file;
  if (map.file.is_open()) outputs.map = &map.file;
  if (o.mapAt) outputs.mapAtMs = mapAt;
  outputs.mapLabeller = tools::stageLabel;
  if (!o.quiet) outputs.timeline = &std::cout;
  outputs.timelineOptions = timeline;
  outputs.keepEntries = false;
  outputs.traceName = o.trace;
  outputs.stateName = o.state;
  outputs.mapName = o.map;
  outputs.timelineName = "standard output";
  const bool terminal = isatty(fileno(stderr)) != 0;
  if (terminal) outputs.progress = showProgress;

  keepThreadsOnOneCore();
  substitute::NativeSystem system;
  const substitute::RunResult result = substitute::runScenario(parsed.scenario, system, outputs);
  if (terminal) clearProgress();
  substitute::writeSummary(result, std::cout);
  std::vector<std::string> failures{result.outputFailure, closeOutput(trace), closeOutput(state), closeOutput(map)};
  if (!std::cout.flush()) failures.push_back(std::string("standard output: ") + std::strerror(errno));
  reportWriteFailures(failures);
  const bool written = std::all_of(failures.begin(), failures.end(), [](const std::string& f) { return f.empty(); });
  return result.failed || !written ? 1 : 0;
}
