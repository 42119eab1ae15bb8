// The script spine on the substitute host: turn-taking, waits, twins, lifecycle and overruns.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bridge/executor.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif
#include "commands/script_control.h"
#include "script_fixture.h"

using namespace lumaset;
using testing_support::ScriptTest;
using testing_support::startBody;

namespace {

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
    if (inScript != 0) ++violations;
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
  for (const auto& command : host.commands()) {
    EXPECT_NE(command.record, stranger);
    EXPECT_EQ(command.thread, head);
  }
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));  // overruns its turn
    otherWakesDuringOverrun = otherWakes - before;
    hostStepsDuringOverrun = hostSteps - stepsBefore;
    handedBack = true;
    yieldFor(self, 0);
    // The resume after the overrun must wait for this turn to end.
    timeBeforeSleep = hostPtr->now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

TEST_F(ScriptTest, TerminationWaitsForAnOverdueThreadToFinishItsCommand) {
  static std::atomic<bool> finished;
  finished = false;
  auto& host = start([](ScriptThread* self) {
    yieldFor(self, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // overdue, but back within the bound
    ScriptControl{}.nameThread("LATE");
    finished = true;
    yieldFor(self, 0);
  });
  host.runUntil(200);
  host.shutdown();
  EXPECT_TRUE(finished.load());
  ASSERT_FALSE(host.commands().empty());
  EXPECT_EQ(opcodeOf(host.commands().back()), 0x0001) << "the late thread ended at its yield, not mid-command";
}

}  // namespace
