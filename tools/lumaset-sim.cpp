// lumaset-sim: runs the system's scripts on the substitute host in virtual time, playing a
// scenario of keys and player moves, and shows what happened.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "substitute/native_system.h"
#include "substitute/scenario.h"
#include "tools/demo_scenario.h"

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

bool open(const std::string& path, std::ofstream& out) {
  if (path.empty() || substitute::openOutput(path, out)) return true;
  std::cerr << path << ": cannot write the file\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumaset-sim: runs Lumaset's scripts on the substitute host, in virtual time, playing a scenario."};
  std::string scenarioPath, tracePath, statePath;
  bool quiet = false;
  app.add_option("SCENARIO", scenarioPath, "the scenario file; without it, the built-in demo")->type_name("FILE");
  app.add_option("--trace", tracePath, "write every command, text and event as JSON Lines")->type_name("FILE");
  app.add_option("--state", statePath, "write the world at the end as one JSON object")->type_name("FILE");
  app.add_flag("--quiet", quiet, "print only the summary");
  app.footer(std::string(kHelpFooter) + std::string(kDemoScenario));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }

  const substitute::ParsedScenario parsed = scenarioPath.empty()
                                                ? substitute::parseScenario(kDemoScenario, "built-in demo")
                                                : substitute::loadScenario(scenarioPath);
  if (parsed.error) {
    std::cerr << parsed.error->message() << '\n';
    return 2;
  }
  std::ofstream trace, state;
  if (!open(tracePath, trace) || !open(statePath, state)) return 2;

  substitute::RunOutputs outputs;
  if (trace.is_open()) outputs.trace = &trace;
  if (state.is_open()) outputs.state = &state;
  const bool terminal = isatty(fileno(stderr)) != 0;
  if (terminal) outputs.progress = showProgress;

  keepThreadsOnOneCore();
  substitute::NativeSystem system;
  const substitute::RunResult result = substitute::runScenario(parsed.scenario, system, outputs);
  if (terminal) clearProgress();
  if (!quiet) substitute::writeTimeline(result.entries, std::cout);
  substitute::writeSummary(result, std::cout);
  return result.failed ? 1 : 0;
}
