// lumaset-sim: runs the system's scripts on the substitute host in virtual time, playing a
// scenario of keys and player moves, and shows what happened.
#include <unistd.h>

#include <CLI/CLI.hpp>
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

#include "lumaset_version.h"
#include "substitute/native_system.h"
#include "substitute/scenario.h"
#include "tools/demo_scenario.h"
#include "tools/stage_labels.h"

namespace {

// What works so far, shown when no scenario is given; it grows with the system. Its text is
// tools/demo.scn, which the end-to-end harness plays too.
constexpr std::string_view kDemoScenario = kDemoScenarioText;

constexpr const char* kHelpFooter = R"(
Without SCENARIO the built-in demo runs (shown below).

SCENARIO FILES
  One instruction a line; '#' starts a comment. Times are virtual milliseconds since the host
  started and never go back from one line to the next.
    set frame-ms N              length of a host frame, default 20 (before any 'at')
    set model-load-frames N     frames a model takes to load, default 3 (before any 'at')
    at T down KEY...            the keys go down at T
    at T up KEY...              the keys go up at T
    at T press KEY... for MS    the keys go down at T and up at T + MS
    at T player X Y Z           the host moves the player to X Y Z, as if walked
    at T reset                  the host starts its scripts afresh
    at T shutdown               the host ends its scripts
    run T                       run until T; the last instruction
  An event at T takes effect before the first frame that starts at or after T; events of equal
  time in the order of their lines.
  Keys are Windows virtual-key names without "VK_", in any case: INSERT DELETE HOME END PRIOR
  NEXT BACK SPACE TAB LSHIFT RSHIFT LCONTROL RCONTROL LMENU RMENU F1..F12 OEM_COMMA OEM_PERIOD,
  the letters A..Z and the digits 0..9; PAGEUP, PAGEDOWN and BACKSPACE stand for PRIOR, NEXT and
  BACK.

TIMELINE (standard output)
  One line for each thing that happened, in virtual time (minutes:seconds.milliseconds):
    00:00.000  host       host started
    00:00.000  thread 1   nameThread("MAIN")
    00:00.020  thread 1   createCar(191, 5.47, 960.943, 9.973, $0)  -> what the world made of it
    00:00.020  thread 1   SCREEN message: Welcome to Lumaset, version 2.2!  (!WELC_1, 5000 ms)
    00:25.000  scenario   player to (2.47, 962.943, 9.973)
  The second column is who acted: the host, the scenario, or the script thread by its id.
  Commands are shown by name with their arguments decoded from the bytes the host executed;
  $k is the variable in the script's local slot k. SCREEN lines are the texts as the player
  sees them: "~r~WORD~h~" is shown as *WORD*, "~b~WORD~h~" as _WORD_, and "~1~" in a number
  text as the number. A block of up to 32 lines that comes again at least three times in a
  row (a polling loop: a test, then a wait) is shown once, followed by "... the N lines above
  again R times, until TIME". Then a summary: virtual time run, commands executed, texts
  shown, threads seen, warnings of the world and the failure that stopped the run, if any.
  --quiet prints only the summary. On a terminal, the run's progress is shown on standard error.

TRACE (--trace FILE, JSON Lines)
  One object a line, in time order, with "t" (virtual ms) and "kind":
    "command"  "thread" (the twin's thread id) and "hex" (the command's bytes, opcode first)
    "text"     "thread", "style" (title, message or number), "key", "text" (tokens kept),
               "ms" and, for number texts, "number"
    "event"    "what" and "source" (scenario or host)

STATE (--state FILE, JSON)
  The world at the end: "t", the player, the live actors and cars, the markers, the clock, the
  weather, whether the screen is faded or fading, and the presentation mode.

EXIT STATUS
  0 the run ended; 1 the host stopped on a malformed command; 2 bad input (an unknown
  instruction or key name, times out of order, a file that cannot be read or written), reported
  as FILE:LINE: REASON, and nothing is run.

BUILT-IN DEMO
)";

// Shows how far the run has come, on one line that it rewrites.
void showProgress(std::uint32_t nowMs, std::uint32_t endMs) {
  std::fprintf(stderr, "\r%s of %s", substitute::formatTime(nowMs).c_str(), substitute::formatTime(endMs).c_str());
}

void clearProgress() { std::fprintf(stderr, "\r%*s\r", 24, ""); }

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

// A file written in full, or the reason it is not.
bool closedWell(Output& output) {
  if (!output.file.is_open()) return true;
  output.file.close();
  if (!output.file.fail()) return true;
  std::cerr << output.path << ": cannot write the file: " << std::strerror(errno) << '\n';
  return false;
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

  substitute::NativeSystem system;
  const substitute::RunResult result = substitute::runScenario(parsed.scenario, system, outputs);
  if (terminal) clearProgress();
  substitute::writeSummary(result, std::cout);
  bool written = closedWell(trace) & closedWell(state) & closedWell(map);
  if (!result.outputFailure.empty()) {
    std::cerr << result.outputFailure << '\n';
    written = false;
  }
  if (!std::cout.flush()) {
    std::cerr << "standard output: cannot write: " << std::strerror(errno) << '\n';
    written = false;
  }
  return result.failed || !written ? 1 : 0;
}
