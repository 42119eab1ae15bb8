// lumaset-sim-goals: the simulator's own figures beside their goals, each run of `lumaset-sim -q`
// a process of its own, so that its peak memory is its own:
//
//   idle stage              its real time against its own hand-offs, each costing a futex
//                           ping-pong on one core measured in the same round   goal at most 1.7
//   random chords, 10 h     peak memory against 1 h of the same  goal at most 1.2 times
//
// The idle stage does little but hand the turn to its threads and back: nearly all of its time is
// the hand-off machinery, whose floor is the operating system's own round trip between two
// threads. Judged against that floor, measured beside it, its figure does not move with the
// machine's speed or load as a multiple of real time would; that multiple is shown.
//
//   lumaset-sim-goals SIM IDLE_SCENE SHORT_CHORDS LONG_CHORDS [--rounds N] [--report-only]
//
// SHORT_CHORDS and LONG_CHORDS are one and ten hours of random chords (bench/sim_goals.cmake makes
// them with e2e/random_chords.cmake). Each figure is the median of N rounds (default 5), printed
// with the range of the rounds; the runs of a round follow one another, so that a change of the
// machine's load falls on all alike. Every verdict is taken on the medians. A missed goal is printed as MISSED and makes the program exit
// with status 1; --report-only prints the goals and exits 0 whatever they say.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "scenes/command_line.h"
#include "scenes/scene.h"

extern char** environ;

namespace {

constexpr double kIdleGoal = 1.7;         // over its hand-offs' floor, at most
constexpr double kMemoryGoal = 1.2;       // peak at ten hours over the peak at one, at most

struct Ran {
  double seconds = 0;
  double peakKilobytes = 0;
};

// Runs `SIM -q SCENE` with its output thrown away; nullopt when it cannot be run or fails.
std::optional<Ran> runQuietly(const std::string& sim, const std::string& scene) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{sim, "-q", scene};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto began = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, sim.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "lumaset-sim-goals: cannot run %s: %s\n", sim.c_str(), std::strerror(spawned));
    return std::nullopt;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "lumaset-sim-goals: %s -q %s failed\n", sim.c_str(), scene.c_str());
    return std::nullopt;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  return Ran{took.count(), static_cast<double>(usage.ru_maxrss)};  // Linux: in kilobytes
}

// The idle scene's hand-offs: every turn of a script thread ends in its wait command (opcode
// 0x0001), the one the thread issues before it hands back. Counted in the scene's trace, once: the
// count is the scene's, whatever the machine.
std::optional<std::uint64_t> handOffs(const std::string& sim, const std::string& scene) {
  char path[] = "/tmp/lumaset-sim-goals-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  close(fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{sim, "-q", "--trace", path, scene};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawn(&child, sim.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  std::optional<std::uint64_t> count;
  if (std::FILE* trace = ran ? std::fopen(path, "r") : nullptr) {
    count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, trace) != nullptr)
      if (std::strstr(line, "\"kind\":\"command\"") != nullptr && std::strstr(line, "\"hex\":\"01 00 ") != nullptr) ++*count;
    std::fclose(trace);
  }
  std::remove(path);
  if (!count) std::fprintf(stderr, "lumaset-sim-goals: cannot count the hand-offs of %s\n", scene.c_str());
  return count;
}

// Nanoseconds a futex round trip between two threads kept on one core, over a batch.
double futexRoundTripNs() {
  constexpr int kRoundTrips = 200000;
  bench::keepOnOneCore(true);
  double ns;
  {
    bench::FutexPingPong pair;
    for (int i = 0; i < kRoundTrips / 10; ++i) pair.roundTrip();  // warm
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTrips; ++i) pair.roundTrip();
    ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - began).count() / kRoundTrips;
  }
  bench::keepOnOneCore(false);
  return ns;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string spread(const std::vector<double>& values, const char* format) {
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  char text[96];
  const std::string pattern = std::string(format) + " [" + format + ", " + format + "]";
  std::snprintf(text, sizeof text, pattern.c_str(), median(values), *least, *most);
  return text;
}

bool allMet = true;

void verdict(bool met) {
  allMet = allMet && met;
  std::printf("  %s\n", met ? "met" : "MISSED");
}

// The virtual length of a scene, from its 'run'. The scene is only checked, not held: the peak
// memory a child reports includes what this process held when it started the child.
std::optional<std::uint32_t> virtualMs(const std::string& scene) {
  const scenes::ParsedScenario parsed = scenes::streamScenario(scene).parsed;
  if (parsed.error) {
    std::fprintf(stderr, "%s\n", parsed.error->message().c_str());
    return std::nullopt;
  }
  return parsed.scenario.endMs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int rounds = 5;
  bool reportOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report-only") == 0) {
      reportOnly = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      const auto given = scenes::parseWholeNumber(argv[++i], 1, 100);
      if (!given) {
        std::fprintf(stderr, "lumaset-sim-goals: --rounds takes a whole number from 1 to 100, not '%s'\n", argv[i]);
        return 2;
      }
      rounds = static_cast<int>(*given);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.size() != 4) {
    std::fprintf(stderr, "usage: lumaset-sim-goals SIM IDLE_SCENE SHORT_CHORDS LONG_CHORDS [--rounds N] [--report-only]\n");
    return 2;
  }
  const std::string& sim = files[0];
  const auto idleMs = virtualMs(files[1]);
  if (!idleMs || !virtualMs(files[2]) || !virtualMs(files[3])) return 2;
  const auto idleHandOffs = handOffs(sim, files[1]);
  if (!idleHandOffs || *idleHandOffs == 0) return 2;

  std::vector<double> speeds, idleSeconds, futexNs, shortPeaks, longPeaks;
  for (int round = 0; round < rounds; ++round) {
    const auto idle = runQuietly(sim, files[1]);
    const auto shortRun = runQuietly(sim, files[2]);
    const auto longRun = runQuietly(sim, files[3]);
    if (!idle || !shortRun || !longRun) return 2;
    speeds.push_back(*idleMs / 1000.0 / idle->seconds);
    idleSeconds.push_back(idle->seconds);
    futexNs.push_back(futexRoundTripNs());
    shortPeaks.push_back(shortRun->peakKilobytes);
    longPeaks.push_back(longRun->peakKilobytes);
  }
  std::printf("median [least, most] of %d rounds\n", rounds);
  const double floorSeconds = static_cast<double>(*idleHandOffs) * median(futexNs) / 1e9;
  const double overFloor = median(idleSeconds) / floorSeconds;
  std::printf("idle stage, %s of virtual time: %s s; %llu hand-offs x futex_pingpong/one_core %s ns = %.3f s"
              "   ratio %.2f   goal at most %.2f",
              scenes::formatTime(*idleMs).c_str(), spread(idleSeconds, "%.3f").c_str(),
              static_cast<unsigned long long>(*idleHandOffs), spread(futexNs, "%.0f").c_str(), floorSeconds, overFloor,
              kIdleGoal);
  verdict(overFloor <= kIdleGoal);
  std::printf("  (%s times real time, shown)\n", spread(speeds, "%.0f").c_str());
  const double growth = median(longPeaks) / median(shortPeaks);
  std::printf("random chords, peak memory: long %s KB, short %s KB   ratio %.2f   goal at most %.2f",
              spread(longPeaks, "%.0f").c_str(), spread(shortPeaks, "%.0f").c_str(), growth, kMemoryGoal);
  verdict(growth <= kMemoryGoal);
  std::fflush(stdout);
  if (!allMet && !reportOnly) {
    std::fprintf(stderr, "lumaset-sim-goals: a goal was missed\n");
    return 1;
  }
  return 0;
}
