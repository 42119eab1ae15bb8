// lumaset-timing: the hand-off and MAIN's step under Windows (run under Wine), each beside its
// floor in the same run, with the real Win32 services:
//
//   handoff                   vs  event_pingpong             goal 1.25
//   main_step                 vs  replay_after_minimal_threads  goal 1.5 (natively 1.1)
//   main_step                 vs  literal_main_step          goal 0.5 (natively shown)
//   main_step                 vs  single_commands            shown, no goal
//   replay_after_fresh_start  vs  single_commands            shown, no goal
//   system_step               vs  single_commands            shown, no goal
//   fresh_starts/400          vs  fresh_starts/200           goal 2.5
//   issue_command             vs  issue_command natively     goal 1.5
//   stage_line                vs  handoff/one_core           goal 1.0
//
//   lumaset-timing [--rounds N] [--report-only] [--native-command NS] [--main-only]
//   lumaset-timing --issue-command-only
//
// --main-only runs MAIN's step and its figures alone, natively as under Wine, so that the two can
// be set side by side.
//
// A missed goal is printed as MISSED and makes the program exit with status 1; --report-only
// prints the goals and exits 0 whatever they say.
//
// issue_command is one command a script thread issues in its turn, through the system's whole
// path, to a host whose processCommand does nothing. The same program built natively prints that
// figure alone with --issue-command-only, and ./dev.sh bench hands it to the run under Wine as
// --native-command; without it the figure under Wine stands alone.
//
// MAIN's step is judged against its fair floor, the replay of its commands right after the least
// thread work any run needs: under Wine each new thread's start clears a fixed 960 KB of its stack
// and leaves the commands after it cold, whoever issues them. Against the step as the scripts
// first ran it (the head's events and thread made inside the step) it must save at least half.
//
// Each figure is the median of N rounds (default 15), printed with the range of the rounds; the
// ping-pongs and the hand-off run with the process kept on one core and free to use every core.
// The pairs are interleaved round by round, so that a change of the machine's load falls on both
// alike.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "bridge/attach.h"
#include "bridge/hooks.h"
#include "bridge/issue.h"
#include "bridge/scheduler.h"
#include "stage/stage_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds a round trip, over a batch long enough to dwarf the clock's own cost.
template <typename Workload>
double roundTripNs(Workload& workload, int roundTrips) {
  const auto began = Clock::now();
  for (int i = 0; i < roundTrips; ++i) workload.roundTrip();
  return std::chrono::duration<double, std::nano>(Clock::now() - began).count() / roundTrips;
}

struct Figure {
  const char* name;
  std::vector<double> ns;
};

// Every goal printed so far was met.
bool allMet = true;

// "median [least, most]" of a figure's rounds, in ns: whole ones, or two decimals for a figure of
// a few ns such as one command.
std::string spread(const Figure& figure) {
  const auto [least, most] = std::minmax_element(figure.ns.begin(), figure.ns.end());
  const double middle = median(figure.ns);
  char text[64];
  if (middle < 100) std::snprintf(text, sizeof text, "%.2f [%.2f, %.2f]", middle, *least, *most);
  else std::snprintf(text, sizeof text, "%.0f [%.0f, %.0f]", middle, *least, *most);
  return text;
}

// A goal of 0: the pair is shown, never judged.
void print(const Figure& figure, const Figure& floor, double goal) {
  const double ratio = median(figure.ns) / median(floor.ns);
  const bool met = goal == 0 || ratio <= goal;
  allMet = allMet && met;
  char goalText[16] = "   -";
  if (goal != 0) std::snprintf(goalText, sizeof goalText, "%4.2f", goal);
  std::printf("%-26s %-28s ns   %-24s %-28s ns   ratio %5.2f  goal %s  %s\n", figure.name, spread(figure).c_str(),
              floor.name, spread(floor).c_str(), ratio, goalText, goal == 0 ? "shown" : met ? "met" : "MISSED");
}

void pingPongPairs(bool oneCore, int rounds) {
  bench::keepOnOneCore(oneCore);
  Figure events{oneCore ? "event_pingpong/one_core" : "event_pingpong/any_core", {}};
  Figure handoffs{oneCore ? "handoff/one_core" : "handoff/any_core", {}};
  constexpr int kRoundTrips = 2000;
  for (int round = 0; round < rounds; ++round) {
    {
      bench::EventPingPong pair;
      roundTripNs(pair, kRoundTrips / 10);  // warm
      events.ns.push_back(roundTripNs(pair, kRoundTrips));
    }
    {
      bench::Handoff handoff;
      roundTripNs(handoff, kRoundTrips / 10);
      handoffs.ns.push_back(roundTripNs(handoff, kRoundTrips));
    }
  }
  bench::keepOnOneCore(false);
  print(handoffs, events, 1.25);
}

void mainPair(int rounds) {
  Figure steps{"main_step", {}};
  Figure replays{"single_commands", {}};
  Figure afterThreadWork{"replay_after_fresh_start", {}};
  Figure starts{"thread_start", {}};
  Figure systemSteps{"system_step", {}};
  Figure minimal{"replay_after_minimal_threads", {}};
  Figure literal{"literal_main_step", {}};
  bench::MainStep step;
  bench::SingleCommands replay;
  bench::ThreadStart start;
  bench::SystemStep systemStep;
  constexpr int kSteps = 20;
  step.freshStartAndStep();  // warm
  replay.freshStartAndReplay();
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> a, b, c, d, e, f, g;
    for (int i = 0; i < kSteps; ++i) {
      f.push_back(std::chrono::duration<double, std::nano>(replay.minimalThreadsAndReplay()).count());
      g.push_back(std::chrono::duration<double, std::nano>(step.literalFreshStartAndStep()).count());
      a.push_back(std::chrono::duration<double, std::nano>(step.freshStartAndStep()).count());
      b.push_back(std::chrono::duration<double, std::nano>(replay.freshStartAndReplay()).count());
      c.push_back(std::chrono::duration<double, std::nano>(replay.threadWorkAndReplay()).count());
      e.push_back(std::chrono::duration<double, std::nano>(systemStep.freshStartAndStep()).count());
      d.push_back(std::chrono::duration<double, std::nano>(start.createAndEnd()).count());
    }
    steps.ns.push_back(median(a));
    replays.ns.push_back(median(b));
    afterThreadWork.ns.push_back(median(c));
    starts.ns.push_back(median(d));
    systemSteps.ns.push_back(median(e));
    minimal.ns.push_back(median(f));
    literal.ns.push_back(median(g));
  }
#if defined(_WIN32)
  print(steps, minimal, 1.5);
  print(steps, literal, 0.5);
#else
  print(steps, minimal, 1.1);
  print(steps, literal, 0);
#endif
  print(steps, replays, 0);
  print(afterThreadWork, replays, 0);
  print(systemSteps, replays, 0);
  const double threadStart = median(starts.ns);
  std::printf("  creating a thread and its two events (thread_start) %.0f ns: made ahead by the fresh start, not "
              "inside the step\n",
              threadStart);
  std::printf("  (%zu commands; a step is timed from the host's call of the step hook to its return)\n",
              replay.commands());
}

void freshStartsPair(int rounds) {
  Figure twice{"fresh_starts/400", {}};
  Figure once{"fresh_starts/200", {}};
  bench::FreshStarts starts;
  starts.play(20);  // warm
  for (int round = 0; round < rounds; ++round) {
    once.ns.push_back(std::chrono::duration<double, std::nano>(starts.play(200)).count());
    twice.ns.push_back(std::chrono::duration<double, std::nano>(starts.play(400)).count());
  }
  print(twice, once, 2.5);
}

// ---- issue_command -------------------------------------------------------------------------

alignas(8) std::array<std::uint8_t, 0x80> issuingRecord{};
HostScript* issuingTwin() { return reinterpret_cast<HostScript*>(issuingRecord.data()); }
void LUMASET_HOST_THISCALL idleProcessCommand(HostScript*) {}

constexpr int kCommandsATurn = 20000;
double lastTurnNsPerCommand = 0;  // written in the thread's turn, read by the host after it

// In each turn, a batch of the same command, timed by the thread itself; then the turn goes back.
unsigned long LUMASET_THREAD_ENTRY issuingHead(void* parameter) {
  auto* self = static_cast<lumaset::ScriptThread*>(parameter);
  lumaset::waitForFirstWake(self);
  for (;;) {
    const auto began = Clock::now();
    for (int i = 0; i < kCommandsATurn; ++i) lumaset::issue<lumaset::Cmd::showMessage>("!WELC_1", 5000, 1);
    lastTurnNsPerCommand = std::chrono::duration<double, std::nano>(Clock::now() - began).count() / kCommandsATurn;
    lumaset::yieldFor(self, 0);
  }
}

void issuingFirstScript() {
  lumaset::initThreadList();
  lumaset::startHeadScriptThread(&issuingHead);
}

// The median over the rounds of nanoseconds a command.
double issueCommandNs(int rounds) {
  lumaset::attachSubstituteHost(&idleProcessCommand, reinterpret_cast<std::uintptr_t>(issuingRecord.data()));
  lumaset::setFirstScript(&issuingFirstScript);
  lumaset::onScriptReset();  // whatever ran before, the next step runs the first script
  lumaset::setInstructionField(issuingTwin(), 0);
  lumaset::onScriptStep(issuingTwin());  // the first script
  lumaset::onScriptStep(issuingTwin());  // warm
  std::vector<double> ns;
  for (int round = 0; round < rounds; ++round) {
    lumaset::onScriptStep(issuingTwin());
    ns.push_back(lastTurnNsPerCommand);
  }
  lumaset::onScriptShutdown();
  lumaset::onScriptReset();
  return median(ns);
}

void issueCommandFigure(int rounds, double nativeNs) {
  const double underWine = issueCommandNs(rounds);
  if (nativeNs <= 0) {
    std::printf("%-28s %12.1f ns   (no native figure given: --native-command NS)\n", "issue_command", underWine);
    return;
  }
  const Figure figure{"issue_command", {underWine}};
  const Figure floor{"issue_command/native", {nativeNs}};
  print(figure, floor, 1.5);
}

// One of the stage's lines, composed and said on the debug output as the stage says one each
// time it acts on keys; beside one hand-off, of which every such act costs the host several.
void stageLinePair(int rounds) {
  Figure lines{"stage_line", {}};
  Figure handoffs{"handoff/one_core", {}};
  constexpr int kLines = 2000;
  bench::keepOnOneCore(true);
  for (int round = 0; round < rounds; ++round) {
    const auto began = Clock::now();
    for (int i = 0; i < kLines; ++i) lumaset::stage_lines::sayMenu(lumaset::stage_lines::Menu::actor, lumaset::stage_lines::Move::up, i);
    lines.ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - began).count() / kLines);
    bench::Handoff handoff;
    roundTripNs(handoff, kLines / 10);
    handoffs.ns.push_back(roundTripNs(handoff, kLines));
  }
  bench::keepOnOneCore(false);
  print(lines, handoffs, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  bool reportOnly = false;
  bool mainOnly = false;
  double nativeCommandNs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report-only") == 0) {
      reportOnly = true;
    } else if (std::strcmp(argv[i], "--main-only") == 0) {
      mainOnly = true;
    } else if (std::strcmp(argv[i], "--issue-command-only") == 0) {
      std::printf("%.2f\n", issueCommandNs(15));
      return 0;
    } else if (std::strcmp(argv[i], "--native-command") == 0 && i + 1 < argc) {
      char* end = nullptr;
      nativeCommandNs = std::strtod(argv[++i], &end);
      if (*argv[i] == '\0' || *end != '\0' || !(nativeCommandNs > 0)) {
        std::fprintf(stderr, "lumaset-timing: --native-command takes nanoseconds above 0, not '%s'\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long given = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || given < 1 || given > 1000) {
        std::fprintf(stderr, "lumaset-timing: --rounds takes a whole number from 1 to 1000, not '%s'\n", argv[i]);
        return 2;
      }
      rounds = static_cast<int>(given);
    } else {
      std::fprintf(stderr,
                   "usage: lumaset-timing [--rounds N] [--report-only] [--native-command NS] [--main-only]\n"
                   "       lumaset-timing --issue-command-only\n");
      return 2;
    }
  }
  std::printf("median [least, most] of %d rounds\n", rounds);
  if (mainOnly) {
    mainPair(rounds);
  } else {
    pingPongPairs(true, rounds);
    pingPongPairs(false, rounds);
    mainPair(rounds);
    freshStartsPair(rounds);
    issueCommandFigure(rounds, nativeCommandNs);
    stageLinePair(rounds);
  }
  if (!allMet && !reportOnly) {
    std::fprintf(stderr, "lumaset-timing: a goal was missed\n");
    return 1;
  }
  return 0;
}
