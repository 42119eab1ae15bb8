// A script thread that overruns its turn: the host's wait for its hand-back runs out while the
// thread is in the middle of a command, or between two. Either way no command of the thread runs
// beside the host: one under way is waited out, and one not begun waits for the thread's next
// turn. Each hold lasts as long as the host's own decisions make it (its steps, its slices of a
// wait-out), so the outcome is the same however fast the machine, natively and under Windows.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge/scheduler.h"
#include "commands/script_control.h"
#include "platform/platform.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif
#include "script_fixture.h"

using namespace lumaset;
using testing_support::ScriptTest;

namespace {

// Long enough that no thread on the busiest machine overruns it unless a test holds it.
constexpr std::uint32_t kLimitMs = 2000;
// The host's slices of a wait-out a held command lasts.
constexpr std::uint32_t kSlicesHeld = 3;
constexpr std::uint16_t kNameThread = 0x03A4;

// Counted on the host thread after every step, read by the held script thread.
std::atomic<int> steps{0};
std::atomic<int> turns{0};
// Set by the test: the head's next nameThread is held in the middle, inside the host's
// processCommand.
std::atomic<bool> holdNextCommand{false};
std::atomic<bool> held{false};
std::atomic<int> stepsWhileHeld{-1};

#if !defined(_WIN32) && !defined(__SANITIZE_THREAD__)
std::vector<std::string>& said = *new std::vector<std::string>;
void keep(void*, const char* text) { said.emplace_back(text); }
#endif

// Yields until the condition holds; false after more yields than any run needs (a guard against
// a hang, which reads no clock).
constexpr long kMostYields = 200'000'000;
template <typename Condition>
bool eventually(Condition condition) {
  for (long i = 0; i < kMostYields; ++i) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return false;
}

bool headOverdue() { return threadList.turn.load() == Turn::overdue; }

// The head's turns, each one named command and a yield.
void namedTurns(ScriptThread* self) {
  for (;;) {
    ++turns;
    ScriptControl{}.nameThread("HEAD");
    yieldFor(self, 0);
  }
}

class OverrunTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    steps = turns = 0;
    holdNextCommand = held = false;
    stepsWhileHeld = -1;
    shortenHandBackLimit(kLimitMs);
  }
  substitute::SubstituteHost& startCounting(testing_support::Body head) {
    auto& host = start(std::move(head));
    host.setStepObserver([](HostScript*) { ++steps; });
    return host;
  }
  // Every nameThread the host ran, each credited to the head, and none beside the host.
  static void expectEveryCommandTheHeads(const substitute::SubstituteHost& host) {
    int named = 0;
    for (const auto& command : host.commands()) {
      if ((command.bytes[0] | (command.bytes[1] << 8)) != kNameThread) continue;
      ++named;
      EXPECT_EQ(command.thread, threadList.id) << "at " << command.timeMs << " ms";
    }
    EXPECT_GT(named, 0);
    EXPECT_EQ(host.commandsBesideTheHost(), 0u);
  }
};

// Holds the command until the host has given up on the thread, then while the host waits it out
// for a few slices of its wait, or until the host steps on without it (the fault).
void holdUntilGivenUpAndWaitedOut(std::uint16_t opcode) {
  if (opcode != kNameThread || !holdNextCommand.exchange(false)) return;
  const std::uint32_t slicesBefore = commandWaitOutSlices;
  if (!eventually(&headOverdue)) return;
  const int atGiveUp = steps;
  eventually([&] { return commandWaitOutSlices - slicesBefore >= kSlicesHeld || steps != atGiveUp; });
  stepsWhileHeld = steps - atGiveUp;
  held = commandWaitOutSlices - slicesBefore >= kSlicesHeld;
}

TEST_F(OverrunTest, ACommandUnderWayWhenTheWaitRunsOutIsWaitedOutBeforeTheHostGoesOn) {
  auto& host = startCounting(&namedTurns);
  host.setCommandEntryObserver(&holdUntilGivenUpAndWaitedOut);
  host.runUntil(200);
  const std::uint32_t letGoBefore = commandsLetGoInFlight;
  holdNextCommand = true;
  host.runFrame();  // the hold: the host's wait runs out inside it
  ASSERT_TRUE(held.load()) << "the host went on before the held command ended (" << stepsWhileHeld.load() << " steps)";
  EXPECT_EQ(stepsWhileHeld.load(), 0) << "the host stepped while a command was under way";
  EXPECT_EQ(commandsLetGoInFlight, letGoBefore);
  const int turnsAfterHold = turns;
  host.runUntil(host.now() + 1000);
  EXPECT_GT(turns.load(), turnsAfterHold) << "the thread takes turns again";
  EXPECT_EQ(overdueThread, nullptr);
  expectEveryCommandTheHeads(host);
}

TEST_F(OverrunTest, AThreadHeldBeforeItsCommandIssuesItOnlyOnceSteppedAgain) {
  static std::atomic<int> stepsBeforeLate;
  stepsBeforeLate = -1;
  auto& host = startCounting([](ScriptThread* self) {
    yieldFor(self, 100);
    // Held after its turn began and before its command, until the host has given up on it and
    // stepped on without it.
    int atGiveUp = 0;
    eventually([&atGiveUp] { return headOverdue() && (atGiveUp = steps) > 0; });
    eventually([atGiveUp] { return steps - atGiveUp >= 5; });
    stepsBeforeLate = steps.load();
    ScriptControl{}.nameThread("LATE");
    namedTurns(self);
  });
  host.runUntil(60000);
  ASSERT_GT(stepsBeforeLate.load(), 0);
  std::uint32_t lateAt = 0;
  for (const auto& command : host.commands())
    if ((command.bytes[0] | (command.bytes[1] << 8)) == kNameThread && lateAt == 0) lateAt = command.timeMs;
  // One record, so one step a frame: the five steps without the thread came first.
  EXPECT_GE(lateAt, 100u + 5 * host.options().frameMs) << "the late command came in the turn it was held in";
  expectEveryCommandTheHeads(host);
}

#if !defined(__SANITIZE_THREAD__)
// Only a command that outlasts the limit twice over is let go on in flight, and said once: then
// the host goes on beside it (what the thread sanitizer would rightly report, so it runs without).
// The thread hands back before its next command and takes turns again.
TEST_F(OverrunTest, ACommandThatOutlastsTwiceTheLimitIsLetGoOnceSaidSo) {
  static std::atomic<int> stepsAfterLetGo;
  stepsAfterLetGo = -1;
#if !defined(_WIN32)
  said.clear();
  void* context = nullptr;
  const platform::DebugOutputSink before = platform::debugOutputSink(&context);
  platform::setDebugOutputSink(&keep, nullptr);
#endif
  auto& host = startCounting(&namedTurns);
  host.setCommandEntryObserver([](std::uint16_t opcode) {
    if (opcode != kNameThread || !holdNextCommand.exchange(false)) return;
    if (!eventually(&headOverdue)) return;
    const int atGiveUp = steps;
    eventually([atGiveUp] { return steps - atGiveUp >= 3; });
    stepsAfterLetGo = steps - atGiveUp;
    held = true;
  });
  host.runUntil(200);
  const std::uint32_t letGoBefore = commandsLetGoInFlight;
  holdNextCommand = true;
  for (int frames = 0; frames < 100000 && !held; ++frames) host.runFrame();
  ASSERT_TRUE(held.load());
  EXPECT_GE(stepsAfterLetGo.load(), 3);
  EXPECT_EQ(commandsLetGoInFlight, letGoBefore + 1);
  const int turnsAfterHold = turns;
  // The thread hands back at its next claim, in real time: frames run, yielding to it, until it
  // takes a turn again.
  eventually([&] {
    host.runFrame();
    return turns != turnsAfterHold;
  });
  EXPECT_GT(turns.load(), turnsAfterHold) << "the thread takes turns again";
#if !defined(_WIN32)
  platform::setDebugOutputSink(before, context);
  int saidLetGo = 0;
  for (const std::string& line : said)
    saidLetGo += line.find("commands to the game took over 2 seconds, so the game went on") != std::string::npos;
  EXPECT_EQ(saidLetGo, 1);
#endif
}
#endif

}  // namespace
