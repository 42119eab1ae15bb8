// The system under faults and load, on the substitute host with its own scripts: fresh starts and
// shutdowns at every kind of point of the world setup, the welcome and the stage's start-up, and
// a seeded soak of them. After each fault the next run must be byte for byte a clean run, and no
// thread of the old run may issue anything. The host is lean (a fresh start begins a new world,
// as a new game does), so every run starts from the same world.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/attach.h"
#include "bridge/command_table.h"
#include "bridge/scheduler.h"
#include "commands/script_control.h"
#include "fault_kinds.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif
#include "script_fixture.h"
#include "substitute/native_system.h"
#include "records/record.h"
#include "substitute/substitute_host.h"
#include "substitute/wire.h"

namespace {

using lumaset::Cmd;
using RealClock = std::chrono::steady_clock;

// ---- a run as the host saw it ------------------------------------------------------------------

// One executed command: when in its run, on which twin (0 the head's, 1 the next host script the
// system started, and so on) and its bytes.
struct Line {
  std::uint32_t ms;
  int twin;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Line&) const = default;
};
using Run = std::vector<Line>;

std::uint16_t opcodeOf(const Line& line) { return static_cast<std::uint16_t>(line.bytes[0] | (line.bytes[1] << 8)); }

std::string describe(const Line& line) {
  return scenes::formatTime(line.ms) + " twin " + std::to_string(line.twin) + "  " +
         records::describeCommand(line.bytes);
}

// The system as the native build reaches it, with every command it has the host execute written
// down on its way to the host, and the real time of every host step and lifecycle call measured.
class RecordingSystem final : public substitute::SystemHooks {
 public:
  void attach(substitute::SubstituteHost& host) override {
    host_ = &host;
    native_.attach(host);
    recording = this;
    lumaset::attachSubstituteHost(&RecordingSystem::processCommand, host.scriptSpaceBase());
  }
  void detach() override {
    native_.detach();
    if (recording == this) recording = nullptr;
  }
  std::uintptr_t scriptSpaceBase() const override { return native_.scriptSpaceBase(); }
  void stepScript(HostScript* record) override {
    timed(longestStep, [&] { native_.stepScript(record); });
  }
  void scriptsShutdown() override {
    timed(longestLifecycleCall, [&] { native_.scriptsShutdown(); });
  }
  void scriptsFreshStart() override {
    timed(longestLifecycleCall, [&] { native_.scriptsFreshStart(); });
  }
  const char16_t* customText(const char* key) override { return native_.customText(key); }

  // From now on commands belong to a new run starting at the host's present time.
  void beginRun() {
    run.clear();
    runStartMs_ = host_->now();
    twins_.clear();
  }

  Run run;
  std::chrono::nanoseconds longestStep{0};
  std::chrono::nanoseconds longestLifecycleCall{0};

 private:
  static void LUMASET_HOST_THISCALL processCommand(HostScript* record) {
    recording->note(record);
    recording->host_->processCommand(record);
  }

  // Thread ids count on across runs; a start-thread command is written down with its id relative
  // to the head's, so that every run issues the same bytes.
  void note(HostScript* record) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(scriptSpaceBase() + lumaset::instructionField(record));
    substitute::DecodedCommand decoded;
    std::string error;
    const std::size_t length = substitute::decodeCommand(at, lumaset::kCommandBufferSize, decoded, error) ? decoded.length : 2;
    Line line{host_->now() - runStartMs_, twinOf(record), std::vector<std::uint8_t>(at, at + length)};
    if (decoded.info != nullptr && decoded.info->id == Cmd::startThread) {
      const auto relative = static_cast<std::uint32_t>(decoded[0].integer - lumaset::threadList.id);
      for (int i = 0; i < 4; ++i) line.bytes[3 + i] = static_cast<std::uint8_t>(relative >> (8 * i));
    }
    run.push_back(std::move(line));
  }

  int twinOf(HostScript* record) {
    const auto found = twins_.find(record);
    if (found != twins_.end()) return found->second;
    const int ordinal = static_cast<int>(twins_.size());
    twins_[record] = ordinal;
    return ordinal;
  }

  template <typename Call>
  static void timed(std::chrono::nanoseconds& longest, Call call) {
    const auto began = RealClock::now();
    call();
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(RealClock::now() - began));
  }

  static inline RecordingSystem* recording = nullptr;
  substitute::NativeSystem native_;
  substitute::SubstituteHost* host_ = nullptr;
  std::uint32_t runStartMs_ = 0;
  std::map<HostScript*, int> twins_;
};

// ---- the run every fault is measured against ---------------------------------------------------

// The player walks into the stage marker soon after it is placed; by the end of the window the
// stage has run its start-up and is well into its mini-tutorial.
constexpr std::uint32_t kWalkInMs = 16000;
constexpr std::uint32_t kWindowMs = 30000;
constexpr substitute::Vec3 kMarker{2.47f, 962.943f, 9.973f};

substitute::HostOptions leanHost() {
  substitute::HostOptions options;
  options.keepHistory = false;
  return options;
}

// Plays the current run from its start (the host's last fresh start) until the frame that starts
// at untilMs into it has run, walking the player in on time.
void playRun(substitute::SubstituteHost& host, std::uint32_t runStartMs, std::uint32_t untilMs) {
  while (!host.failed() && host.now() - runStartMs <= untilMs) {
    if (host.now() - runStartMs == kWalkInMs) host.world().movePlayer(kMarker);
    host.runFrame();
  }
}

const Run& cleanRun() {
  static const Run clean = [] {
    RecordingSystem system;
    substitute::SubstituteHost host(system, leanHost());
    system.beginRun();
    playRun(host, 0, kWindowMs);
    return system.run;
  }();
  return clean;
}

// The first difference between a run and the clean one over the same time, in words; "" if none.
std::string differenceFromClean(const Run& run, std::uint32_t untilMs) {
  Run clean;
  for (const Line& line : cleanRun())
    if (line.ms <= untilMs) clean.push_back(line);
  const std::size_t common = std::min(run.size(), clean.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!(run[i] == clean[i])) return "line " + std::to_string(i) + ": " + describe(run[i]) + "\n  clean: " + describe(clean[i]);
  if (run.size() > common) return "line " + std::to_string(common) + " is one too many: " + describe(run[common]);
  if (clean.size() > common) return "line " + std::to_string(common) + " is missing: " + describe(clean[common]);
  return "";
}

// ---- where a fault comes ----------------------------------------------------------------------

bool isCommand(const Line& line, Cmd id, int twin) {
  return line.twin == twin && opcodeOf(line) == lumaset::command(id).opcode;
}
std::int32_t integerAt(const Line& line, std::size_t offset) {
  std::int32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | line.bytes[offset + static_cast<std::size_t>(i)];
  return value;
}

// The time of the first line matching `then` behind the first line matching `first`.
using Match = std::function<bool(const Line&)>;
std::optional<std::uint32_t> firstAfter(const Match& first, const Match& then) {
  const Run& run = cleanRun();
  auto at = std::find_if(run.begin(), run.end(), first);
  if (at == run.end()) return std::nullopt;
  at = std::find_if(at, run.end(), then);
  if (at == run.end()) return std::nullopt;
  return at->ms;
}
Match any() {
  return [](const Line&) { return true; };
}
Match command(Cmd id, int twin) {
  return [=](const Line& line) { return isCommand(line, id, twin); };
}
// A fade: 0x016A with its duration and direction.
Match fadeStart(std::int32_t ms, std::int32_t direction, int twin) {
  return [=](const Line& line) {
    return isCommand(line, Cmd::fadeStart, twin) && integerAt(line, 3) == ms && integerAt(line, 8) == direction;
  };
}
Match modelTest(std::int32_t model, int twin) {
  return [=](const Line& line) { return isCommand(line, Cmd::isModelLoaded, twin) && integerAt(line, 3) == model; };
}

// A point of the clean run: the fault comes right after the frame in which the point's line was
// issued on its twin, whose thread is then in the wait behind it.
struct FaultPoint {
  const char* name;
  int twin;
  std::function<std::optional<std::uint32_t>()> when;
  bool headReady = false;  // the fault waits until the head has reached its first wait
};

constexpr int kHead = 0;
constexpr int kStage = 1;

const FaultPoint kFaultPoints[] = {
    {"MainsStep", kHead, [] { return std::optional<std::uint32_t>(0); }},
    {"MainsStepTheHeadReady", kHead, [] { return std::optional<std::uint32_t>(0); }, true},
    {"WelcomeCarsModelWait", kHead, [] { return firstAfter(any(), modelTest(191, kHead)); }},
    {"FirstWelcomeMessage", kHead, [] { return firstAfter(any(), command(Cmd::showMessage, kHead)); }},
    {"IntrosFadeOutWait", kHead, [] { return firstAfter(fadeStart(1000, 0, kHead), command(Cmd::isFading, kHead)); }},
    {"IntrosFadeInWait", kHead,
     [] { return firstAfter(command(Cmd::restoreCamera, kHead), command(Cmd::isFading, kHead)); }},
    {"MarkerWatch", kHead, [] { return firstAfter(any(), command(Cmd::placeMarker, kHead)); }},
    {"StageStartUp", kHead, [] { return firstAfter(any(), command(Cmd::startThread, kHead)); }},
    {"StagePreviewCarsModelWait", kStage, [] { return firstAfter(any(), modelTest(135, kStage)); }},
    {"StagePreviewActorsModelWait", kStage, [] { return firstAfter(any(), modelTest(1, kStage)); }},
    {"StageStartCarsModelWait", kStage, [] { return firstAfter(any(), modelTest(190, kStage)); }},
    {"StagesFadeOutWait", kStage,
     [] { return firstAfter(fadeStart(1000, 0, kStage), command(Cmd::isFading, kStage)); }},
};

using fault_testing::Fault;
using FaultCase = fault_testing::FaultAt<FaultPoint>;

// A shutdown that holds must leave every step swallowed.
void applyFault(substitute::SubstituteHost& host, RecordingSystem& system, Fault fault) {
  fault_testing::applyFault(host, fault, [&system](auto second) {
    system.beginRun();
    second();
    EXPECT_TRUE(system.run.empty()) << "after the shutdown: " << describe(system.run.front());
  });
}

// The head, started by the first step, waits for its first turn: it has told the host it is
// ready, or it was made ahead and already waited when the step took it. Its twin has not been
// stepped since.
bool headReachesItsFirstWait() {
  const auto until = RealClock::now() + std::chrono::minutes(1);
  for (;;) {
    const lumaset::Turn turn = lumaset::threadList.turn.load();
    if (turn == lumaset::Turn::ready || turn == lumaset::Turn::idle) return true;
    if (RealClock::now() > until) return false;
  }
}

// The host's waits that ran out since it was made: natively counted by the platform, under
// Windows seen as a call that took the whole hand-back limit, made seconds long so that a loaded
// machine never comes near it.
class WaitsRunOut {
 public:
  WaitsRunOut() {
    lumaset::setHandBackLimitForTests(kMarginMs);
#if !defined(_WIN32)
    events_ = lumaset::platform::boundedEventWaits().timedOut;
    threads_ = lumaset::platform::boundedThreadWaits().timedOut;
#endif
  }
  ~WaitsRunOut() { lumaset::setHandBackLimitForTests(lumaset::kHandBackLimitMs); }
  WaitsRunOut(const WaitsRunOut&) = delete;
  WaitsRunOut& operator=(const WaitsRunOut&) = delete;
#if !defined(_WIN32)
  std::uint64_t events() const { return lumaset::platform::boundedEventWaits().timedOut - events_; }
  std::uint64_t threads() const { return lumaset::platform::boundedThreadWaits().timedOut - threads_; }
#endif
  static constexpr std::uint32_t kMarginMs = 10000;

 private:
  std::uint64_t events_ = 0, threads_ = 0;
};

void expectNoWaitRanOut([[maybe_unused]] const WaitsRunOut& waits, [[maybe_unused]] const RecordingSystem& system) {
#if !defined(_WIN32)
  EXPECT_EQ(waits.events(), 0u) << "a step waited out a thread's hand-back";
  EXPECT_EQ(waits.threads(), 0u) << "a fresh start or shutdown waited out a thread's end";
#else
  EXPECT_LT(system.longestStep, std::chrono::milliseconds(WaitsRunOut::kMarginMs));
  EXPECT_LT(system.longestLifecycleCall, std::chrono::milliseconds(WaitsRunOut::kMarginMs));
#endif
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, TheNextRunIsACleanOne) {
  cleanRun();  // played first, on a host of its own
  const std::optional<std::uint32_t> at = GetParam().point->when();
  ASSERT_TRUE(at.has_value()) << "the clean run never reaches the point";
  RecordingSystem system;
  const WaitsRunOut waits;
  substitute::SubstituteHost host(system, leanHost());
  system.beginRun();
  playRun(host, 0, *at);
  EXPECT_EQ(differenceFromClean(system.run, *at), "") << "before the fault";
  if (GetParam().point->headReady) {
    ASSERT_TRUE(headReachesItsFirstWait());
  }
  applyFault(host, system, GetParam().fault);
  const std::uint32_t runStart = host.now();
  system.beginRun();
  playRun(host, runStart, kWindowMs);
  ASSERT_FALSE(host.failed()) << host.failureMessage();
  EXPECT_EQ(differenceFromClean(system.run, kWindowMs), "") << "after the fault";
  // Every thread ended by itself: nothing waited out the hand-back limit.
  expectNoWaitRanOut(waits, system);
}

INSTANTIATE_TEST_SUITE_P(Points, FaultTest, ::testing::ValuesIn(fault_testing::everyFaultAt(kFaultPoints)),
                         [](const auto& param) { return nameOf(param.param); });

// Every point lies where it says: its thread ends the point's frame in a wait.
TEST(FaultPoints, EachLiesInAWaitOfItsThread) {
  for (const FaultPoint& point : kFaultPoints) {
    const std::optional<std::uint32_t> at = point.when();
    ASSERT_TRUE(at.has_value()) << point.name;
    if (*at == 0) continue;  // the first step: the head has not run yet
    const Line* last = nullptr;
    for (const Line& line : cleanRun())
      if (line.ms == *at && line.twin == point.twin) last = &line;
    ASSERT_NE(last, nullptr) << point.name;
    EXPECT_TRUE(isCommand(*last, Cmd::wait, point.twin)) << point.name << " ends its frame with " << describe(*last);
  }
}

// ---- a seeded soak ---------------------------------------------------------------------------

double milliseconds(std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); }

// Runs cut short at random points by a random kind of fault, one after another on one host: each
// run up to its cut is a clean run's beginning, and nothing faults. The seed is printed; set
// LUMASET_SOAK_SEED to play a run again.
TEST(Soak, RandomFaultsThroughTheWorldSetupTheWelcomeAndTheStagesStartUp) {
  const char* given = std::getenv("LUMASET_SOAK_SEED");
  const std::uint32_t seed = given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 20240613u;
  std::printf("soak seed %u (LUMASET_SOAK_SEED)\n", seed);
  std::mt19937 random(seed);
  cleanRun();
  constexpr int kRuns = 60;
  std::uniform_int_distribution<std::uint32_t> cutFrame(0, kWindowMs / 20);
  std::uniform_int_distribution<int> faultKind(0, 2);
  RecordingSystem system;
  const WaitsRunOut waits;
  substitute::SubstituteHost host(system, leanHost());
  std::uint32_t virtualMs = 0;
  for (int i = 0; i < kRuns; ++i) {
    const std::uint32_t cut = cutFrame(random) * 20;
    const auto fault = static_cast<Fault>(faultKind(random));
    const std::uint32_t runStart = host.now();
    system.beginRun();
    playRun(host, runStart, cut);
    ASSERT_FALSE(host.failed()) << "run " << i << ": " << host.failureMessage();
    ASSERT_EQ(differenceFromClean(system.run, cut), "") << "run " << i << ", cut at " << cut << " ms";
    virtualMs += host.now() - runStart;
    applyFault(host, system, fault);
  }
  EXPECT_EQ(lumaset::overdueThread, nullptr);
  std::printf("%d runs, %u s of virtual time; the longest host step took %.2f ms, the longest fresh start or "
              "shutdown %.2f ms\n",
              kRuns, virtualMs / 1000, milliseconds(system.longestStep), milliseconds(system.longestLifecycleCall));
  // Nothing on a healthy host waits out the hand-back limit: not a step, not the end of a thread.
  expectNoWaitRanOut(waits, system);
}

// ---- many fresh starts: the same work for every run ----------------------------------------------

// What one run cost the host, in work: the steps it made, the commands it executed, and what was
// left once the run was over.
struct RunWork {
  std::size_t steps = 0;
  std::size_t commands = 0;
  std::size_t records = 0;        // the host's running records at the run's end
  std::size_t systemRecords = 0;  // the system's linked thread records at the run's end
#if !defined(_WIN32)
  int threads = 0;  // the portable threads alive at the run's end
#endif
  bool operator==(const RunWork&) const = default;
};

std::size_t linkedRecords() {
  std::size_t count = 1;
  for (const lumaset::ScriptThread* record = lumaset::threadList.next; record != nullptr && record != &lumaset::threadList;
       record = record->next)
    ++count;
  return count;
}

// Runs of a second each, one after another on one host, each cut by a fresh start: the records
// of the ended scripts are dropped and nothing walks them, so the last run costs what the first
// one after warming up did, and nothing piles up.
TEST(FreshStarts, EveryRunCostsTheSameWork) {
  RecordingSystem system;
  substitute::SubstituteHost host(system, leanHost());
  std::size_t steps = 0;
  host.setStepObserver([&steps](HostScript*) { ++steps; });
  auto playOneRun = [&] {
    steps = 0;
    system.beginRun();
    host.runUntil(host.now() + 1000);
    RunWork work{steps, system.run.size(), host.runningRecords(), linkedRecords()};
#if !defined(_WIN32)
    work.threads = lumaset::platform::livePortableThreads();
#endif
    host.freshStart();
    return work;
  };
  playOneRun();
  const RunWork first = playOneRun();
  ASSERT_GT(first.commands, 0u);
  for (int run = 2; run < 300; ++run) {
    const RunWork work = playOneRun();
    ASSERT_TRUE(work == first) << "run " << run << ": " << work.steps << " steps, " << work.commands << " commands, "
                               << work.records << " records, " << work.systemRecords << " of the system's; the first: "
                               << first.steps << ", " << first.commands << ", " << first.records << ", "
                               << first.systemRecords;
  }
}

// ---- threads overdue again and again ---------------------------------------------------------

// The head overruns the (shortened) hand-back limit on some of its turns, twice and three times in
// a row among them, while another thread takes a turn every frame. At no moment does a script
// thread run beside the host or the overdue one; no hand-back is lost (both go on taking turns)
// or counted twice (the turn right after each overrun still keeps the host waiting); and once the
// overruns are over, every frame gives each thread one turn again.
class OverdueTest : public testing_support::ScriptTest {};

TEST_F(OverdueTest, AgainAndAgainNeverRunsTwoThreadsAtOnceNorLosesOrDoublesAHandBack) {
  static const std::set<int> kOverruns = {3, 4, 10, 11, 12, 20};
  constexpr int kTurns = 40;
  // Atomic: the host reads them while an overdue thread may still be on its way.
  static std::atomic<int> inScript, violations, doubled, headCount, otherCount, hostSteps;
  static std::atomic<bool> overrunning;
  static std::vector<std::uint32_t> headTurns, otherTurns;
  static substitute::SubstituteHost* hostPtr;
  inScript = violations = doubled = headCount = otherCount = hostSteps = 0;
  overrunning = false;
  headTurns.clear();
  otherTurns.clear();
  auto enter = [](std::vector<std::uint32_t>& turns, std::atomic<int>& count) {
    if (++inScript != 1) ++violations;
    turns.push_back(hostPtr->now());
    ++count;
    --inScript;
  };
  shortenHandBackLimit(100);
  auto& host = start([&](lumaset::ScriptThread* self) {
    testing_support::startBody([&](lumaset::ScriptThread* other) {
      for (;;) {
        if (overrunning) ++violations;
        enter(otherTurns, otherCount);
        lumaset::ScriptControl{}.nameThread("OTHER");
        lumaset::yieldFor(other, 0);
      }
    });
    for (int turn = 1;; ++turn) {
      enter(headTurns, headCount);
      const bool overrun = kOverruns.count(turn) != 0;
      if (overrun) {
        overrunning = true;
        const int steps = hostSteps;
        EXPECT_TRUE(testing_support::overrunTurn(self, [steps] { return hostSteps - steps >= 3; }));
        overrunning = false;
      }
      lumaset::ScriptControl{}.nameThread("HEAD");  // overdue: hands back first, then runs in a turn
      if (overrun) {
        const std::uint32_t before = hostPtr->now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (hostPtr->now() != before) ++doubled;
      }
      lumaset::yieldFor(self, 0);
    }
  });
  hostPtr = &host;
  host.setStepObserver([](HostScript*) {
    if (inScript != 0) ++violations;
    ++hostSteps;
  });
  for (int i = 0; i < 200000 && (headCount < kTurns || otherCount < kTurns); ++i) {
    host.runFrame();
    if (lumaset::overdueThread != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(lumaset::overdueThread, nullptr);
  host.shutdown();  // both threads are gone before what they wrote is read
  ASSERT_GE(headTurns.size(), static_cast<std::size_t>(kTurns)) << "the head stopped taking turns";
  ASSERT_GE(otherTurns.size(), static_cast<std::size_t>(kTurns)) << "the other thread stopped taking turns";
  EXPECT_EQ(violations, 0);
  EXPECT_EQ(doubled, 0) << "a resume after an overrun did not wait for its hand-back";
  // The head's turns behind its last overrun, and the other's over the same time, come once a frame.
  const std::uint32_t calm = headTurns[*kOverruns.rbegin() + 1];
  for (std::size_t i = *kOverruns.rbegin() + 2; i < headTurns.size(); ++i)
    EXPECT_EQ(headTurns[i] - headTurns[i - 1], 20u) << "head turn " << i + 1;
  for (std::size_t i = 1; i < otherTurns.size(); ++i) {
    if (otherTurns[i - 1] < calm) continue;
    EXPECT_EQ(otherTurns[i] - otherTurns[i - 1], 20u) << "other turn " << i + 1;
  }
  for (const auto& command : host.commands()) {
    if (command.bytes[0] != 0xA4 || command.bytes[1] != 0x03) continue;
    const bool head = command.thread == lumaset::threadList.id;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(command.bytes.data()) + 2, head ? 4 : 5), head ? "HEAD" : "OTHER")
        << "a command on another thread's twin";
  }
}

}  // namespace
