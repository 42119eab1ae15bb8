// The script spine on the substitute host: turn-taking, waits, twins, lifecycle and overruns.
#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "bridge/executor.h"
#include "support/reference_encoder.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif
#include "commands/marker.h"
#include "commands/named_model_slot.h"
#include "commands/script_control.h"
#include "script_fixture.h"

using namespace lumaset;
using testing_support::ScriptTest;
using testing_support::startBody;

namespace {

// The limit for waits that must not run out, however loaded the machine: seconds, not milliseconds.
constexpr std::uint32_t kMarginMs = 10000;

#if !defined(_WIN32)
// The host's bounded waits made and run out while a call runs, on events and on threads' ends.
struct WaitsDuring {
  platform::BoundedWaits events, threads;
};
platform::BoundedWaits since(platform::BoundedWaits before, platform::BoundedWaits after) {
  return {after.made - before.made, after.timedOut - before.timedOut};
}
WaitsDuring boundedWaitsOf(const std::function<void()>& run) {
  const platform::BoundedWaits events = platform::boundedEventWaits(), threads = platform::boundedThreadWaits();
  run();
  return {since(events, platform::boundedEventWaits()), since(threads, platform::boundedThreadWaits())};
}
#endif

std::uint16_t opcodeOf(const substitute::RecordedCommand& command) {
  return static_cast<std::uint16_t>(command.bytes[0] | (command.bytes[1] << 8));
}

TEST_F(ScriptTest, ExactlyOneOfHostAndScriptThreadsRunsAtAnyMoment) {
  // Plain, unsynchronised counters: only the turn-taking orders the accesses (the thread
  // sanitizer run checks that it does).
  static int inScript;
  static int violations;
  static int wakes;
  inScript = violations = wakes = 0;
  auto busy = [](ScriptThread* self) {
    for (int i = 0; i < 50; ++i) {
      if (++inScript != 1) ++violations;
      ++wakes;
      --inScript;
      yieldFor(self, static_cast<std::uint32_t>(i % 3) * 10);
    }
  };
  auto& host = start([&](ScriptThread* self) {
    startBody(busy);
    busy(self);
  });
  host.setStepObserver([](HostScript*) {
    // Only a thread the host has given up on (overdue: a loaded machine can stall any thread past
    // the limit) may still be running its script, never its commands, while the host goes on.
    if (overdueThread == nullptr && inScript != 0) ++violations;
  });
  host.runUntil(5000);
  EXPECT_EQ(violations, 0);
  EXPECT_EQ(wakes, 100);
}

struct WaitCase {
  std::uint32_t frameMs;
  std::uint32_t waitMs;
  std::uint32_t resumedAfterMs;
};

class YieldTest : public ScriptTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(YieldTest, ResumesAtTheFirstFrameOnceTheWaitHasRunOut) {
  const WaitCase c = GetParam();
  static std::vector<std::uint32_t> wakeTimes;
  wakeTimes.clear();
  substitute::SubstituteHost* hostPtr = nullptr;
  auto& host = start(
      [&](ScriptThread* self) {
        for (int i = 0; i < 3; ++i) {
          wakeTimes.push_back(hostPtr->now());
          yieldFor(self, c.waitMs);
        }
      },
      {c.frameMs, 3});
  hostPtr = &host;
  host.runUntil(10000);
  ASSERT_EQ(wakeTimes.size(), 3u);
  EXPECT_EQ(wakeTimes[1] - wakeTimes[0], c.resumedAfterMs);
  EXPECT_EQ(wakeTimes[2] - wakeTimes[1], c.resumedAfterMs);
}

INSTANTIATE_TEST_SUITE_P(Waits, YieldTest,
                         ::testing::Values(WaitCase{20, 0, 20}, WaitCase{20, 250, 260}, WaitCase{10, 250, 250},
                                           WaitCase{20, 20, 20}, WaitCase{20, 21, 40}, WaitCase{50, 100, 100}));

TEST_F(ScriptTest, TwinInstructionFieldHoldsTheThreadIdAfterEveryCommand) {
  static std::vector<std::uint32_t> fields;
  static std::int32_t id;
  fields.clear();
  auto& host = start([](ScriptThread* self) {
    id = self->id;
    ScriptControl control;
    control.nameThread("HEAD");
    fields.push_back(instructionField(currentHostScript));
    control.isModelLoaded(7);
    fields.push_back(instructionField(currentHostScript));
    yieldFor(self, 0);
    fields.push_back(instructionField(currentHostScript));
  });
  host.runUntil(200);
  ASSERT_EQ(fields.size(), 3u);
  for (std::uint32_t field : fields) EXPECT_EQ(field, static_cast<std::uint32_t>(id));
}

TEST_F(ScriptTest, StepsOfHostScriptsThatAreNoTwinAreSwallowed) {
  auto& host = start([](ScriptThread* self) {
    for (;;) yieldFor(self, 100);
  });
  host.runUntil(40);
  const std::int32_t head = threadList.id;
  HostScript* stranger = host.addRecord(static_cast<std::uint32_t>(head + 50));
  host.runUntil(1000);
  EXPECT_EQ(instructionField(stranger), static_cast<std::uint32_t>(head + 50));
  for (const auto& command : host.commands()) EXPECT_EQ(command.thread, head) << "a command ran on the stranger";
}

TEST_F(ScriptTest, NothingRunsAfterShutdownUntilAFreshStart) {
  static std::atomic<int> wakes;
  wakes = 0;
  auto& host = start([](ScriptThread* self) {
    for (;;) {
      ++wakes;
      yieldFor(self, 0);
    }
  });
  host.runUntil(200);
  EXPECT_GT(wakes.load(), 0);
  host.shutdown();
  const int atShutdown = wakes;
  const std::size_t commandsAtShutdown = host.commands().size();
  host.runUntil(2000);
  EXPECT_EQ(wakes.load(), atShutdown);
  EXPECT_EQ(host.commands().size(), commandsAtShutdown);
  EXPECT_EQ(testing_support::firstScriptRuns, 1);
  host.shutdown();  // a second shutdown changes nothing
  host.freshStart();
  host.runUntil(2200);
  EXPECT_EQ(testing_support::firstScriptRuns, 2);
  EXPECT_GT(wakes.load(), atShutdown);
}

TEST_F(ScriptTest, SecondFreshStartInARowChangesNothing) {
  auto& host = start([](ScriptThread*) { startBody(nullptr); });
  host.runUntil(200);
  host.freshStart();
  const std::int32_t ids = nextThreadId;
  EXPECT_EQ(scriptsStarted, 0);
  EXPECT_EQ(markerWanted, 1);
  markerWanted = 0;  // stands for the intro thread having taken the marker
  host.freshStart();
  EXPECT_EQ(markerWanted, 0) << "a reset while not started touches no flag";
  EXPECT_EQ(nextThreadId, ids);
  host.runUntil(400);
  EXPECT_EQ(testing_support::firstScriptRuns, 2);
  EXPECT_EQ(threadList.id, ids);
}

#if !defined(_WIN32)
TEST_F(ScriptTest, ManyFreshStartsLeaveNoThreadBehind) {
  auto& host = start([](ScriptThread* self) {
    startBody([](ScriptThread* other) {
      for (;;) yieldFor(other, 20);
    });
    for (;;) yieldFor(self, 40);
  });
  host.runUntil(200);
  const int running = platform::livePortableThreads();
  EXPECT_GE(running, 2);
  for (int i = 0; i < 20; ++i) {
    host.freshStart();
    host.runUntil(host.now() + 200);
  }
  EXPECT_EQ(platform::livePortableThreads(), running) << "the head and one started thread, as at first";
  EXPECT_EQ(testing_support::firstScriptRuns, 21);
}
#endif

TEST_F(ScriptTest, SameInputsRecordTheSameCommands) {
  auto script = [](ScriptThread* self) {
    ScriptControl control;
    for (int i = 0; i < 5; ++i) {
      control.nameThread("SAME");
      control.isModelLoaded(i);
      yieldFor(self, static_cast<std::uint32_t>(i * 30));
    }
  };
  auto run = [&] {
    auto& host = start(script);
    host.runUntil(1000);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> record;
    for (const auto& c : host.commands()) record.emplace_back(c.timeMs, c.bytes);
    stop();
    return record;
  };
  const auto first = run();
  const auto second = run();
  EXPECT_EQ(first.size(), 16u);  // five rounds of three, then the idle yield
  EXPECT_EQ(first, second);
}

TEST_F(ScriptTest, MalformedCommandStopsTheRunNamingOpcodeAndOffset) {
  static constexpr CommandDesc bogus{0x7FFF, ""};
  auto& host = start([](ScriptThread* self) {
    yieldFor(self, 40);
    issueCommand(bogus);
  });
  host.runUntil(5000);
  ASSERT_TRUE(host.failed());
  EXPECT_EQ(host.failureMessage(), "opcode 0x7FFF at offset 0: unknown opcode");
  EXPECT_LT(host.now(), 200u) << "the run stops at the failing step";
}

TEST_F(ScriptTest, OverdueThreadNeverRunsBesideAnotherThreadOrALaterResume) {
  static std::atomic<int> otherWakes;
  static std::atomic<int> otherWakesDuringOverrun;
  static std::atomic<bool> handedBack;
  static std::uint32_t timeBeforeSleep, timeAfterSleep;
  static std::atomic<int> hostSteps;
  static std::atomic<int> hostStepsDuringOverrun;
  hostSteps = 0;
  otherWakes = 0;
  otherWakesDuringOverrun = -1;
  handedBack = false;
  substitute::SubstituteHost* hostPtr = nullptr;
  shortenHandBackLimit(100);
  auto& host = start([&](ScriptThread* self) {
    startBody([](ScriptThread* other) {
      for (;;) {
        ++otherWakes;
        yieldFor(other, 0);
      }
    });
    yieldFor(self, 100);
    const int before = otherWakes;
    const int stepsBefore = hostSteps;
    // Overruns its turn until the host has given up on it and taken a few steps without it.
    EXPECT_TRUE(testing_support::overrunTurn(self, [stepsBefore] { return hostSteps - stepsBefore >= 5; }));
    otherWakesDuringOverrun = otherWakes - before;
    hostStepsDuringOverrun = hostSteps - stepsBefore;
    handedBack = true;
    yieldFor(self, 0);
    // The resume after the overrun must wait for this turn to end.
    timeBeforeSleep = hostPtr->now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    timeAfterSleep = hostPtr->now();
  });
  hostPtr = &host;
  host.setStepObserver([](HostScript*) { ++hostSteps; });
  host.runUntil(60000);  // runs on while the head is overdue
  // Frames go on until a step finds the late hand-back and consumes it.
  for (int i = 0; i < 5000 && overdueThread != nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.runFrame();
  }
  ASSERT_EQ(overdueThread, nullptr);
  ASSERT_TRUE(handedBack.load());
  host.runUntil(host.now() + 1000);
  EXPECT_GT(hostStepsDuringOverrun.load(), 0) << "the host went on while the head was overdue";
  EXPECT_EQ(otherWakesDuringOverrun.load(), 0);
  EXPECT_EQ(timeBeforeSleep, timeAfterSleep);
  const int afterRecovery = otherWakes;
  host.runUntil(host.now() + 1000);
  EXPECT_GT(otherWakes.load(), afterRecovery) << "the other thread runs again once the overrun is over";
}

#if !defined(_WIN32)
// A thread hands back just as the host's wait for it runs out. It is no overdue thread, and its
// signal, on its way, is the host's to take then: left pending, it would end the next resume's
// wait at once, and the host would go on while the thread still holds its turn. The race comes on
// every run: the platform ends the host's wait as if its time ran out just as the hand-back came.
TEST_F(ScriptTest, AHandBackJustAsTheWaitRunsOutLeavesTheNextResumeWaiting) {
  static std::atomic<int> turns;
  static std::atomic<int> heldTurn;
  static std::atomic<bool> released;
  turns = 0;
  heldTurn = -1;
  released = false;
  auto& host = start([](ScriptThread* self) {
    for (;;) {
      // The held turn hands back only once the host waits for it (or the test lets it go).
      if (++turns == heldTurn)
        while (!released && platform::eventWaiters(self->doneEvent) == 0) std::this_thread::yield();
      ScriptControl{}.nameThread("HEAD");
      yieldFor(self, 0);
    }
  });
  host.runUntil(100);
  ASSERT_GE(turns.load(), 2);
  platform::timeOutNextBoundedWaitAsItsEventIsSet();
  const platform::BoundedWaits raced = boundedWaitsOf([&] { host.runFrame(); }).events;
  ASSERT_EQ(raced.timedOut, 1u) << "the host's wait did not run out as the hand-back came";
  EXPECT_EQ(overdueThread, nullptr) << "a thread that handed back was taken for overdue";
  heldTurn = turns + 1;
  host.runFrame();
  EXPECT_EQ(turns.load(), heldTurn.load());
  EXPECT_EQ(threadList.turn.load(), Turn::idle) << "the host went on while the thread held its turn";
  released = true;
  for (int i = 0; i < 60000 && threadList.turn.load() == Turn::running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::size_t before = host.commands().size();
  host.runFrame();
  EXPECT_EQ(host.commands().size(), before + 2) << "the next turn names the thread and waits, once";
}
#endif

// An overdue thread that a shutdown ends issues nothing more: it leaves at its next command.
TEST_F(ScriptTest, AnOverdueThreadEndedByAShutdownLeavesAtItsNextCommand) {
  static std::atomic<bool> reachedLateCommand;
  reachedLateCommand = false;
  shortenHandBackLimit(100);
  auto& host = start([](ScriptThread* self) {
    yieldFor(self, 0);
    // Overdue, and still in its turn when the shutdown marks it.
    while (self->turn.load() != Turn::ending) std::this_thread::yield();
    reachedLateCommand = true;
    ScriptControl{}.nameThread("LATE");
    ScriptControl{}.nameThread("LATER");
  });
  host.runUntil(200);
  ASSERT_NE(overdueThread, nullptr);
  const std::size_t before = host.commands().size();
  shortenHandBackLimit(kMarginMs);  // the shutdown waits for the thread's end with seconds to spare
  host.shutdown();
  EXPECT_TRUE(reachedLateCommand.load()) << "the shutdown waited for the overdue thread";
  EXPECT_EQ(host.commands().size(), before) << "no command after the thread's turn had gone";
}

// The head starts a thread that takes longer than the hand-back limit to reach its first wait, so
// the host gives up waiting for it at its twin's first step. Whatever the order of the late
// signals, at every moment at most one script thread runs, never beside the host thread, and
// every command goes to the issuing thread's own twin.
TEST_F(ScriptTest, AThreadSlowToReachItsFirstWaitNeverRunsTwoThreadsAtOnce) {
  static int inScript;
  static int violations;
  static std::atomic<int> headRounds;
  static std::atomic<int> startedRounds;
  inScript = violations = 0;
  headRounds = startedRounds = 0;
  auto busy = [](ScriptThread* self) {
    char name[9];
    std::snprintf(name, sizeof name, "T%d", self->id);
    for (;;) {
      if (++inScript != 1) ++violations;
      ScriptControl{}.nameThread(name);
      ScriptControl{}.isModelLoaded(self->id);
      --inScript;
      ++(self == &threadList ? headRounds : startedRounds);
      yieldFor(self, 0);
    }
  };
  shortenHandBackLimit(100);
  auto& host = start([&](ScriptThread* self) {
    testing_support::startSlowBody(std::chrono::milliseconds(300), busy);
    busy(self);
  });
  host.setStepObserver([](HostScript*) {
    // Only a thread the host has given up on (overdue: a loaded machine can stall any thread past
    // the limit) may still be running its script, never its commands, while the host goes on.
    if (overdueThread == nullptr && inScript != 0) ++violations;
  });
  for (int i = 0; i < 20000 && startedRounds < 100; ++i) {
    host.runFrame();
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  host.shutdown();
  EXPECT_GE(startedRounds.load(), 100) << "the slow thread takes turns once it is ready";
  EXPECT_GE(headRounds.load(), 100) << "the head takes turns again after its overrun";
  EXPECT_EQ(violations, 0);
  for (const auto& command : host.commands()) {
    if (opcodeOf(command) != 0x03A4) continue;
    char expected[9];
    std::snprintf(expected, sizeof expected, "T%d", command.thread);
    const std::string name(reinterpret_cast<const char*>(command.bytes.data()) + 2, 8);
    EXPECT_STREQ(name.c_str(), expected) << "a command on another thread's twin";
  }
}

// ---- the head thread's start: the first step creates it, its twin's first step waits for it ----

using RealClock = std::chrono::steady_clock;

#if defined(_WIN32)
std::chrono::milliseconds realTimeOf(const std::function<void()>& run) {
  const auto began = RealClock::now();
  run();
  return std::chrono::duration_cast<std::chrono::milliseconds>(RealClock::now() - began);
}
#endif

void nameItselfThenIdle(ScriptThread* self) {
  ScriptControl{}.nameThread("HEAD");
  for (;;) yieldFor(self, 0);
}

std::vector<std::uint32_t> namingTimes(const substitute::SubstituteHost& host) {
  std::vector<std::uint32_t> times;
  for (const auto& command : host.commands())
    if (opcodeOf(command) == 0x03A4) times.push_back(command.timeMs);
  return times;
}

TEST_F(ScriptTest, TheFirstStepCreatesTheHeadAndItsTwinsFirstStepWaitsUntilItIsReady) {
  shortenHandBackLimit(kMarginMs);  // the wait for the head never runs out, however slow its start
  testing_support::headStartDelay = std::chrono::milliseconds(500);
  auto& host = start(&nameItselfThenIdle);
#if !defined(_WIN32)
  const platform::BoundedWaits first = boundedWaitsOf([&] { host.runFrame(); }).events;
  EXPECT_EQ(first.made, 0u) << "the first step waited for the head";
  const platform::BoundedWaits second = boundedWaitsOf([&] { host.runFrame(); }).events;
  EXPECT_EQ(second.made, 2u) << "the twin's first step waits for the head to be ready, then for its hand-back";
  EXPECT_EQ(second.timedOut, 0u);
#else
  host.runFrame();
  EXPECT_EQ(threadList.turn.load(), Turn::starting) << "the first step waited for the head";
  EXPECT_GE(realTimeOf([&] { host.runFrame(); }), std::chrono::milliseconds(250)) << "the twin's first step did not wait";
#endif
  EXPECT_EQ(namingTimes(host), std::vector<std::uint32_t>{20}) << "the head's first turn is the twin's first step";
}

#if !defined(_WIN32)
// The threads a run starts and their events are made at attachment and at the end of each fresh
// start, outside every step, and the starts inside steps take them. With none left, each start
// makes its own, and the run is the same.
TEST_F(ScriptTest, StartsInsideStepsTakeThreadsMadeAheadAndMakeTheirOwnWhenNoneIsLeft) {
  auto& host = start([](ScriptThread* self) {
    testing_support::startBody(&nameItselfThenIdle);
    nameItselfThenIdle(self);
  });
  ASSERT_EQ(standbyThreadsLeft(), kStandbyThreads) << "attachment made none";
  const int threads = platform::livePortableThreads();
  host.runUntil(200);
  EXPECT_EQ(standbyThreadsLeft(), 0);
  EXPECT_EQ(platform::livePortableThreads(), threads) << "a start inside a step made a thread of its own";
  const std::vector<std::uint32_t> firstRun = namingTimes(host);
  ASSERT_EQ(firstRun.size(), 2u);

  host.freshStart();
  EXPECT_EQ(standbyThreadsLeft(), kStandbyThreads) << "the fresh start made none for the next run";
  const std::uint32_t restart = host.now();
  retireStandbyThreads();
  host.runUntil(restart + 200);
  std::vector<std::uint32_t> secondRun = namingTimes(host);
  secondRun.erase(secondRun.begin(), secondRun.begin() + 2);
  for (std::uint32_t& ms : secondRun) ms -= restart;
  EXPECT_EQ(secondRun, firstRun) << "the run whose starts made their own threads differs";
  EXPECT_EQ(platform::livePortableThreads(), threads) << "the head and the started thread, no more";
}

// A thread made ahead that already waits when a start takes it needs no hand-shake: its twin's
// first step wakes it into its first turn. One that is still starting up is woken at once and
// signals ready as a new thread does, and the twin's first step waits for that. Either way the
// head's first turn is its twin's first step.
class TakenStandbyTest : public ScriptTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TakenStandbyTest, StartsOnItsTwinsFirstStep) {
  const bool startedUp = GetParam();
  shortenHandBackLimit(kMarginMs);
  // Still starting: the threads made ahead start up only once the host has taken one and its
  // first step is due.
  if (!startedUp) platform::holdThreadStarts(true);
  auto& host = start(&nameItselfThenIdle);
  if (startedUp) {
    for (int i = 0; i < 60000 && standbyThreadsStartedUp() < kStandbyThreads; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(standbyThreadsStartedUp(), kStandbyThreads);
  }
  host.runFrame();
  EXPECT_EQ(threadList.turn.load(), startedUp ? Turn::idle : Turn::starting);
  platform::holdThreadStarts(false);
  const platform::BoundedWaits firstStep = boundedWaitsOf([&] { host.runFrame(); }).events;
  // A thread that waited already needs no hand-shake: the step waits only for its hand-back.
  EXPECT_EQ(firstStep.made, startedUp ? 1u : 2u) << "the twin's first step waits for a thread still starting up";
  EXPECT_EQ(firstStep.timedOut, 0u);
  EXPECT_EQ(namingTimes(host), std::vector<std::uint32_t>{20});
  host.runUntil(host.now() + 100);
  EXPECT_EQ(namingTimes(host), std::vector<std::uint32_t>{20}) << "the head named itself again";
}

INSTANTIATE_TEST_SUITE_P(Standby, TakenStandbyTest, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "StartedUp" : "StillStarting"); });
#endif

// A head slower than the limit: the twin's first step gives up on it without marking anything
// overdue, later steps leave the twin alone until the head is ready, and from then on the head
// takes one turn a step.
TEST_F(ScriptTest, AHeadSlowerThanTheLimitIsLeftAloneUntilReadyAndIsNeverOverdue) {
  static std::vector<std::uint32_t> turns;
  static int inScript;
  static int violations;
  turns.clear();
  inScript = violations = 0;
  substitute::SubstituteHost* hostPtr = nullptr;
  shortenHandBackLimit(50);
  testing_support::headSlowerThanTheLimit = true;
  auto& host = start([&](ScriptThread* self) {
    for (;;) {
      if (++inScript != 1) ++violations;
      turns.push_back(hostPtr->now());
      --inScript;
      yieldFor(self, 0);
    }
  });
  hostPtr = &host;
  host.setStepObserver([](HostScript*) {
    if (inScript != 0 || overdueThread != nullptr) ++violations;
  });
  for (int i = 0; i < 20000 && turns.size() < 20; ++i) {
    host.runFrame();
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(turns.size(), 20u);
  EXPECT_GT(turns[0], 20u) << "the head ran before it was ready";
  for (std::size_t i = 1; i < turns.size(); ++i) EXPECT_EQ(turns[i] - turns[i - 1], 20u) << "turn " << i;
  EXPECT_EQ(violations, 0);
}

// A fresh start or a shutdown right after the first step finds the head still starting: it waits
// for the head to reach its first wait and leave there by itself, well within the limit, and the
// head runs nothing of its script.
class EndBeforeTheHeadIsReadyTest : public ScriptTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndBeforeTheHeadIsReadyTest, WaitsForTheHeadToLeaveThroughItsFirstWait) {
  const bool freshStart = GetParam();
#if !defined(_WIN32)
  const int threadsBefore = platform::livePortableThreads() - standbyThreadsLeft();
#endif
  testing_support::headStartDelay = std::chrono::milliseconds(200);
  auto& host = start(&nameItselfThenIdle);
  host.runFrame();
  shortenHandBackLimit(kMarginMs);  // seconds to spare for the head's own way out
  const auto end = [&] { freshStart ? host.freshStart() : host.shutdown(); };
#if !defined(_WIN32)
  const auto began = RealClock::now();
  const WaitsDuring waits = boundedWaitsOf(end);
  EXPECT_GE(RealClock::now() - began, std::chrono::milliseconds(150)) << "the head was not waited for";
  EXPECT_EQ(waits.threads.timedOut, 0u) << "the head did not leave by itself";
#else
  const auto took = realTimeOf(end);
  EXPECT_GE(took, std::chrono::milliseconds(150)) << "the head was not waited for";
  EXPECT_LT(took, std::chrono::milliseconds(kMarginMs)) << "the head did not leave by itself";
#endif
  EXPECT_TRUE(host.commands().empty()) << "the ended head ran its script";
#if !defined(_WIN32)
  EXPECT_EQ(platform::livePortableThreads() - standbyThreadsLeft(), threadsBefore) << "a script thread is left";
#endif
  testing_support::headStartDelay = std::chrono::milliseconds(0);
  host.runUntil(host.now() + 100);
  EXPECT_EQ(testing_support::firstScriptRuns, freshStart ? 2 : 1);
  EXPECT_EQ(namingTimes(host).size(), freshStart ? 1u : 0u) << "the next run's head names itself once";
}

INSTANTIATE_TEST_SUITE_P(Ends, EndBeforeTheHeadIsReadyTest, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "FreshStart" : "Shutdown"); });

// After a shutdown nothing runs until a fresh start, whatever the state it came in.
struct ShutdownCase {
  const char* name;
  bool freshStartFirst;  // the shutdown comes in the same frame as a fresh start
};
class ShutdownBeforeAnyStepTest : public ScriptTest, public ::testing::WithParamInterface<ShutdownCase> {};

TEST_P(ShutdownBeforeAnyStepTest, LeavesTheSystemStoppedUntilAFreshStart) {
  auto& host = start([](ScriptThread* self) {
    for (;;) yieldFor(self, 0);
  });
  if (GetParam().freshStartFirst) {
    host.runUntil(100);
    ASSERT_EQ(testing_support::firstScriptRuns, 1);
    host.freshStart();
  }
  const int runsBefore = testing_support::firstScriptRuns;
  const std::size_t commandsBefore = host.commands().size();
  host.shutdown();
  host.runUntil(host.now() + 500);
  EXPECT_EQ(testing_support::firstScriptRuns, runsBefore) << "the first script ran on a host shutting down";
  EXPECT_EQ(host.commands().size(), commandsBefore);
  host.freshStart();
  host.runUntil(host.now() + 100);
  EXPECT_EQ(testing_support::firstScriptRuns, runsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(States, ShutdownBeforeAnyStepTest,
                         ::testing::Values(ShutdownCase{"NotStartedAfterAttachment", false},
                                           ShutdownCase{"SameFrameAsAFreshStart", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Nothing on a script thread's stack sends a command once its thread is ending: the DLL never
// runs those destructors, the portable stand-in runs them while it unwinds and they issue nothing.
TEST_F(ScriptTest, DestructorsOnAnEndedThreadsStackIssueNothing) {
  auto& host = start([](ScriptThread* self) {
    SpecialModelSlot slot(self, 3, "BGA");
    slot.create(4, 1.0f, 2.0f, 3.0f);
    Marker marker;
    marker.place(1.0f, 2.0f, 3.0f, 2);
    for (;;) yieldFor(self, 0);
  });
  host.runUntil(500);
  ASSERT_FALSE(host.world().markers().empty()) << "the script got as far as its loop";
  const std::size_t before = host.commands().size();
  host.freshStart();
  EXPECT_EQ(host.commands().size(), before);
}

std::atomic<int> belongingsReleased{0};
struct Belonging {
  ~Belonging() { ++belongingsReleased; }
};

// What a thread owns for its life is released once it has ended, on the host thread.
TEST_F(ScriptTest, WhatAThreadOwnsIsReleasedWhenItEnds) {
  belongingsReleased = 0;
  auto& host = start([](ScriptThread* self) {
    ownForLife<Belonging>(self);
    for (;;) yieldFor(self, 0);
  });
  host.runUntil(100);
  EXPECT_EQ(belongingsReleased.load(), 0);
  host.freshStart();
  EXPECT_EQ(belongingsReleased.load(), 1);
}

#if !defined(_WIN32)
// A thread whose events or thread cannot be created is not linked, gets no host script, is
// never waited for, and the failure is counted; the starter goes on.
struct StartFailureCase {
  const char* name;
  int events;
  int threads;
};
class StartFailureTest : public ScriptTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, LinksNothingAndBlocksNobody) {
  const StartFailureCase c = GetParam();
  static std::atomic<int> headRounds;
  headRounds = 0;
  const StartFailures before = startFailures;
  auto& host = start([c](ScriptThread* self) {
    retireStandbyThreads();
    platform::failEventCreations(c.events);
    platform::failThreadCreations(c.threads);
    startBody([](ScriptThread*) { ADD_FAILURE() << "a thread that could not be created ran"; });
    for (;;) {
      ++headRounds;
      yieldFor(self, 0);
    }
  });
  const platform::BoundedWaits waits = boundedWaitsOf([&] { host.runUntil(1000); }).events;
  EXPECT_EQ(waits.timedOut, 0u) << "the host was kept waiting";
  EXPECT_GE(headRounds.load(), 40);
  EXPECT_EQ(threadList.next, &threadList) << "no record linked";
  for (const auto& command : host.commands()) EXPECT_NE(opcodeOf(command), 0x00D7) << "a twin started for nothing";
  EXPECT_EQ(startFailures.events - before.events, c.events > 0 ? 1u : 0u);
  EXPECT_EQ(startFailures.threads - before.threads, c.threads > 0 ? 1u : 0u);
  platform::failEventCreations(0);
  platform::failThreadCreations(0);
}

INSTANTIATE_TEST_SUITE_P(Creations, StartFailureTest,
                         ::testing::Values(StartFailureCase{"Event", 1, 0},
                                           StartFailureCase{"Thread", 0, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ScriptTest, AHeadThreadThatCannotBeCreatedLeavesTheHostStepping) {
  const StartFailures before = startFailures;
  auto& host = start([](ScriptThread*) { ADD_FAILURE() << "the head ran"; });
  retireStandbyThreads();
  platform::failThreadCreations(1);
  host.runUntil(1000);
  EXPECT_EQ(testing_support::firstScriptRuns, 1);
  EXPECT_EQ(startFailures.threads - before.threads, 1u);
  EXPECT_GE(host.now(), 1000u);
  testing_support::headBody = nullptr;
  host.freshStart();  // nothing to end, nothing to wait for
  host.runUntil(host.now() + 100);
  EXPECT_EQ(testing_support::firstScriptRuns, 2);
}
#endif

}  // namespace
