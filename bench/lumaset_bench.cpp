// lumaset-bench: what the system costs the host, each figure beside the floor it is judged
// against, measured in the same run. After the benchmarks it prints every pair on standard error
// (so that standard output stays what --benchmark_format asks for): the median of each side with
// the range of its repetitions, their ratio and the goal. Unless the command line says otherwise,
// every benchmark runs 15 times, interleaved with the others, and only the aggregates are shown;
// a pair compares the medians.
//
//   handoff            vs  event_pingpong      goal 1.25   the scheduler's hand-off, on top of the
//                                                          platform's events
//   event_pingpong     vs  futex_pingpong      goal 1.15   the portable events, on top of a bare
//                                                          futex (on one core)
//   main_step          vs  replay_after_minimal_threads  goal 1.1   MAIN's step, on top of its
//                                                          commands after the least thread work
//                                                          a run needs (its fair floor)
//   main_step          vs  single_commands     no goal     on top of its commands alone
//   main_step          vs  literal_main_step   no goal     made ahead against made in the step
//   replay_after_fresh_start vs single_commands  no goal   what a fresh start's thread work
//                                                          leaves the commands after it to pay
//   issue_command/X    vs  copy_command_bytes/X  goal 10   one command a script thread issues in
//                                                          its turn, through the system's path,
//                                                          against copying its encoded bytes and
//                                                          its variables' words
//   fresh_starts/400   vs  fresh_starts/200    goal 2.5    twice the fresh starts, about twice the
//                                                          time (2 when nothing piles up)
//
// Every verdict is taken on the medians of the repetitions, so one noisy repetition fails nothing.
// A missed goal is printed as MISSED and makes the program exit with status 1; --report-only
// prints the goals and exits 0 whatever they say (the test that only shows the program runs).
//
// The ping-pongs and the hand-off run twice: with every thread kept on one core, and free to run
// on any core; their "switches" counter is the process's context switches per round trip.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/workloads.h"
#include "bridge/attach.h"
#include "bridge/issue.h"
#include "bridge/scheduler.h"

namespace {

enum class Cores { one, any };

// Context switches of the whole process, every thread's, voluntary or not.
long contextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Counts the context switches per round trip of a ping-pong while it lives.
class SwitchCounter {
 public:
  explicit SwitchCounter(benchmark::State& state) : state_(state), before_(contextSwitches()) {}
  ~SwitchCounter() {
    state_.counters["switches"] = benchmark::Counter(static_cast<double>(contextSwitches() - before_),
                                                     benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long before_;
};

// Keeps the benchmark's threads where the case says for as long as it lives.
class CoresFor {
 public:
  explicit CoresFor(Cores cores) { bench::keepOnOneCore(cores == Cores::one); }
  ~CoresFor() { bench::keepOnOneCore(false); }
};

// ---- futex_pingpong: the floor of a hand-off between two threads -------------------------------

void futex_pingpong(benchmark::State& state, Cores cores) {
  CoresFor where(cores);
  bench::FutexPingPong pair;
  SwitchCounter switches(state);
  for (auto _ : state) pair.roundTrip();
}

void event_pingpong(benchmark::State& state, Cores cores) {
  CoresFor where(cores);
  bench::EventPingPong pair;
  SwitchCounter switches(state);
  for (auto _ : state) pair.roundTrip();
}

void handoff(benchmark::State& state, Cores cores) {
  CoresFor where(cores);
  bench::Handoff handoff;
  SwitchCounter switches(state);
  for (auto _ : state) handoff.roundTrip();
}

BENCHMARK_CAPTURE(futex_pingpong, one_core, Cores::one)->UseRealTime();
BENCHMARK_CAPTURE(event_pingpong, one_core, Cores::one)->UseRealTime();
BENCHMARK_CAPTURE(handoff, one_core, Cores::one)->UseRealTime();
BENCHMARK_CAPTURE(futex_pingpong, any_core, Cores::any)->UseRealTime();
BENCHMARK_CAPTURE(event_pingpong, any_core, Cores::any)->UseRealTime();
BENCHMARK_CAPTURE(handoff, any_core, Cores::any)->UseRealTime();

// ---- main_step against single_commands ---------------------------------------------------------

void main_step(benchmark::State& state) {
  bench::MainStep step;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(step.freshStartAndStep()).count());
}

void single_commands(benchmark::State& state) {
  bench::SingleCommands replay;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(replay.freshStartAndReplay()).count());
  state.counters["commands"] = static_cast<double>(replay.commands());
}

void replay_after_fresh_start(benchmark::State& state) {
  bench::SingleCommands replay;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(replay.threadWorkAndReplay()).count());
}

void replay_after_minimal_threads(benchmark::State& state) {
  bench::SingleCommands replay;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(replay.minimalThreadsAndReplay()).count());
}

void literal_main_step(benchmark::State& state) {
  bench::MainStep step;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(step.literalFreshStartAndStep()).count());
}

// Not a pair: what main_step would spend on the operating system if the fresh start had not made
// the head's thread and events ahead.
void thread_start(benchmark::State& state) {
  bench::ThreadStart start;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(start.createAndEnd()).count());
}

BENCHMARK(main_step)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(single_commands)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(replay_after_fresh_start)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(replay_after_minimal_threads)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(literal_main_step)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(thread_start)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- fresh_starts/400 against fresh_starts/200 ----------------------------------------------------

void fresh_starts(benchmark::State& state, int runs) {
  bench::FreshStarts starts;
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(starts.play(runs)).count());
}

BENCHMARK_CAPTURE(fresh_starts, 200, 200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(fresh_starts, 400, 400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- issue_command against copy_command_bytes --------------------------------------------------

// The host's processCommand is not the system's cost: here it does nothing. The record is the
// head's twin, as it is for every command a script issues, and the caller stands where a script
// thread stands in its turn: the head's, running, holds it, so each command marks itself under
// way as a script thread's does.
alignas(8) std::array<std::uint8_t, 0x80> twinRecord{};
void LUMASET_HOST_THISCALL idleProcessCommand(HostScript*) {}

class OnTwin {
 public:
  OnTwin() {
    lumaset::attachSubstituteHost(&idleProcessCommand, reinterpret_cast<std::uintptr_t>(twinRecord.data()));
    lumaset::currentHostScript = reinterpret_cast<HostScript*>(twinRecord.data());
    lumaset::setInstructionField(lumaset::currentHostScript, static_cast<std::uint32_t>(lumaset::threadList.id));
    turnBefore_ = lumaset::threadList.turn.exchange(lumaset::Turn::running);
    lumaset::turnHolder = &lumaset::threadList;
  }
  ~OnTwin() {
    lumaset::turnHolder = nullptr;
    lumaset::threadList.turn = turnBefore_;
    lumaset::currentHostScript = nullptr;
  }
  OnTwin(const OnTwin&) = delete;
  OnTwin& operator=(const OnTwin&) = delete;

 private:
  lumaset::Turn turnBefore_;
};

// Each case issues one command of a typical shape; its floor copies as many bytes.
template <typename Issue>
void issue_command(benchmark::State& state, Issue issue) {
  OnTwin twin;
  for (auto _ : state) {
    benchmark::DoNotOptimize(issue());
    benchmark::ClobberMemory();
  }
}

// The floor: the command's encoded bytes copied into the command buffer, as a memcpy of a length
// known at compile time from aligned storage, and the word of each of its variables carried to
// its local slot on the twin and back, as the host reads and writes it there: no command can do
// less. (getActorOffsetPosition, with four variables, missed a floor of its bytes alone: the
// slots' round trip is four times its bytes' copy.)
alignas(64) std::array<std::uint8_t, lumaset::kCommandBufferSize> encodedBytes{};
std::array<std::uint32_t, lumaset::kMaxRowVariables> variableWords{};

template <typename Issue>
void copy_command_bytes(benchmark::State& state, Issue issue) {
  constexpr std::size_t length = lumaset::encodedLength(lumaset::command(Issue::id));
  constexpr std::size_t variables = lumaset::countOf(lumaset::command(Issue::id), 'v');
  static_assert(variables <= lumaset::kMaxRowVariables);
  OnTwin twin;
  issue();
  std::memcpy(encodedBytes.data(), lumaset::commandBuffer.data(), length);
  state.counters["bytes"] = static_cast<double>(length);
  state.counters["variables"] = static_cast<double>(variables);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encodedBytes.data());
    benchmark::DoNotOptimize(variableWords.data());
    std::memcpy(lumaset::commandBuffer.data(), encodedBytes.data(), length);
    for (unsigned k = 0; k < variables; ++k) lumaset::setLocalSlot(lumaset::currentHostScript, k, variableWords[k]);
    benchmark::ClobberMemory();
    for (unsigned k = 0; k < variables; ++k) variableWords[k] = lumaset::localSlot(lumaset::currentHostScript, k);
    benchmark::ClobberMemory();
  }
}

std::int32_t handle = 7;
float outX, outY, outZ;

struct CreateCar {
  static constexpr lumaset::Cmd id = lumaset::Cmd::createCar;
  std::uint32_t operator()() const { return lumaset::issue<id>(191, 5.47f, 960.943f, 9.973f, &handle); }
};
struct ShowMessage {
  static constexpr lumaset::Cmd id = lumaset::Cmd::showMessage;
  std::uint32_t operator()() const { return lumaset::issue<id>("!WELC_1", 5000, 1); }
};
struct SetCarHeading {
  static constexpr lumaset::Cmd id = lumaset::Cmd::setCarHeading;
  std::uint32_t operator()() const { return lumaset::issue<id>(&handle, 180.0f); }
};
struct GetActorOffset {
  static constexpr lumaset::Cmd id = lumaset::Cmd::getActorOffsetPosition;
  std::uint32_t operator()() const { return lumaset::issue<id>(&handle, 0.0f, 3.0f, 0.0f, &outX, &outY, &outZ); }
};
struct ZoneSetting {
  static constexpr lumaset::Cmd id = lumaset::Cmd::zoneSetting015C;
  std::uint32_t operator()() const {
    return lumaset::issue<id>("STREET4", 1, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30);
  }
};

#define LUMASET_COMMAND_PAIR(name, shape)                 \
  BENCHMARK_CAPTURE(issue_command, name, shape{});        \
  BENCHMARK_CAPTURE(copy_command_bytes, name, shape{});
LUMASET_COMMAND_PAIR(createCar, CreateCar)
LUMASET_COMMAND_PAIR(showMessage, ShowMessage)
LUMASET_COMMAND_PAIR(setCarHeading, SetCarHeading)
LUMASET_COMMAND_PAIR(getActorOffsetPosition, GetActorOffset)
LUMASET_COMMAND_PAIR(zoneSetting015C, ZoneSetting)
#undef LUMASET_COMMAND_PAIR

// ---- the pairs ---------------------------------------------------------------------------------

// A pair: the figure, its floor and the most the figure may be of the floor; a pair without a
// goal (0) is shown, never judged.
struct Pair {
  std::string figure;
  std::string floor;
  double goal;
};

const Pair kPairs[] = {
    // figure                                  floor                                       goal
    {"handoff/one_core",                       "event_pingpong/one_core",                  1.25},
    {"handoff/any_core",                       "event_pingpong/any_core",                  1.25},
    {"event_pingpong/one_core",                "futex_pingpong/one_core",                  1.15},
    {"main_step",                              "replay_after_minimal_threads",             1.1},
    {"main_step",                              "single_commands",                          0},
    {"main_step",                              "literal_main_step",                        0},
    {"replay_after_fresh_start",               "single_commands",                          0},
    {"issue_command/createCar",                "copy_command_bytes/createCar",             10},
    {"issue_command/showMessage",              "copy_command_bytes/showMessage",           10},
    {"issue_command/setCarHeading",            "copy_command_bytes/setCarHeading",         10},
    {"issue_command/getActorOffsetPosition",   "copy_command_bytes/getActorOffsetPosition", 10},
    {"issue_command/zoneSetting015C",          "copy_command_bytes/zoneSetting015C",       10},
    {"fresh_starts/400",                       "fresh_starts/200",                         2.5},
};

// What the repetitions of one benchmark took, in nanoseconds: their median and range.
struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;
};

// Passes on to the reporter the flags asked for the aggregates of repeated benchmarks (and the
// runs of those not repeated), and keeps each benchmark's time: its median and the range of its
// repetitions.
class PairReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit PairReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
  bool ReportContext(const Context& context) override {
    shown_->SetOutputStream(&GetOutputStream());
    shown_->SetErrorStream(&GetErrorStream());
    return shown_->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const bool repetition = run.run_type == Run::RT_Iteration && run.repetitions > 1;
      if (!repetition) shown.push_back(run);
      if (run.error_occurred) continue;
      const double ns = run.GetAdjustedRealTime() * unitInNanoseconds(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        samples_[run.run_name.function_name].push_back(ns);
      } else if (run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = ns;
      }
    }
    if (!shown.empty()) shown_->ReportRuns(shown);
  }
  void Finalize() override { shown_->Finalize(); }

  // Prints each pair both of whose benchmarks ran; true when every such pair meets its goal.
  bool printPairs(std::FILE* out) const {
    bool allMet = true;
    bool header = false;
    for (const Pair& pair : kPairs) {
      const auto figure = spread(pair.figure);
      const auto floor = spread(pair.floor);
      if (!figure || !floor) continue;
      if (!header)
        std::fprintf(out, "\n%-40s %-30s %-42s %-30s %6s %5s\n", "figure", "median [range]", "floor",
                     "median [range]", "ratio", "goal");
      header = true;
      const double ratio = figure->median / floor->median;
      const bool met = pair.goal == 0 || ratio <= pair.goal;
      allMet = allMet && met;
      char goal[16] = "-";
      if (pair.goal != 0) std::snprintf(goal, sizeof goal, "%.2f", pair.goal);
      std::fprintf(out, "%-40s %-30s %-42s %-30s %6.2f %5s %s\n", pair.figure.c_str(), words(*figure).c_str(),
                   pair.floor.c_str(), words(*floor).c_str(), ratio, goal,
                   pair.goal == 0 ? "shown" : met ? "met" : "MISSED");
    }
    if (header) std::fprintf(out, "(ratio: of the medians; range: the least and the most of the repetitions)\n");
    return allMet;
  }

 private:
  static double unitInNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kNanosecond: return 1;
    }
    return 1;
  }

  // The benchmark's median and range; a benchmark run once is its own median. When only the
  // aggregates were reported (--benchmark_report_aggregates_only) the range is not known.
  std::optional<Spread> spread(const std::string& name) const {
    const auto runs = samples_.find(name);
    const auto median = medians_.find(name);
    const bool sampled = runs != samples_.end() && !runs->second.empty();
    if (!sampled && median == medians_.end()) return std::nullopt;
    Spread result;
    result.median = median != medians_.end() ? median->second : runs->second.front();
    result.least = sampled ? *std::min_element(runs->second.begin(), runs->second.end()) : std::nan("");
    result.most = sampled ? *std::max_element(runs->second.begin(), runs->second.end()) : std::nan("");
    return result;
  }

  // "median [least, most] unit", in the unit that suits the median.
  static std::string words(const Spread& spread) {
    struct Unit {
      double ns;
      const char* name;
    };
    static constexpr Unit kUnits[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "us"}, {1, "ns"}};
    const Unit* unit = &kUnits[std::size(kUnits) - 1];
    for (const Unit& each : kUnits)
      if (spread.median >= each.ns) {
        unit = &each;
        break;
      }
    char text[80];
    if (std::isnan(spread.least))
      std::snprintf(text, sizeof text, "%.4g [?] %s", spread.median / unit->ns, unit->name);
    else
      std::snprintf(text, sizeof text, "%.4g [%.4g, %.4g] %s", spread.median / unit->ns, spread.least / unit->ns,
                    spread.most / unit->ns, unit->name);
    return text;
  }

  benchmark::BenchmarkReporter* shown_;
  // By the benchmark's name without its time kind.
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

// The machine's load drifts while the benchmarks run one after another, so unless told otherwise
// each runs 15 times, the runs of all of them shuffled together, and a pair compares medians.
std::vector<char*> withDefaults(int argc, char** argv) {
  static std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> args(argv, argv + argc);
  for (std::string& flag : defaults) {
    const std::string name = flag.substr(0, flag.find('=') + 1);
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).rfind(name, 0) == 0;
    if (!given) args.insert(args.begin() + 1, flag.data());
  }
  return args;
}

// Takes --report-only out of the arguments; true when it was there.
bool takeReportOnly(int& argc, char** argv) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report-only") == 0) found = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const bool reportOnly = takeReportOnly(argc, argv);
  std::vector<char*> args = withDefaults(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  std::unique_ptr<benchmark::BenchmarkReporter> shown(benchmark::CreateDefaultDisplayReporter());
  PairReporter pairs(shown.get());
  benchmark::RunSpecifiedBenchmarks(&pairs);
  const bool met = pairs.printPairs(stderr);
  benchmark::Shutdown();
  if (!met && !reportOnly) {
    std::fprintf(stderr, "lumaset-bench: a goal was missed\n");
    return 1;
  }
  return 0;
}
