// A quiet run of the simulator (no history, no timeline, no trace: what `lumaset-sim -q` plays)
// allocates nothing for the commands it carries out once the stage idles: the host reuses the
// room of what it handed on, and the world builds no words that nothing reads. A program of its
// own, as it links the counting allocation functions (tests/support).
#include <gtest/gtest.h>


#include "records/record.h"
#include "scenes/scene.h"
#include "substitute/native_system.h"
#include "support/counting_allocator.h"

namespace {

// Into the stage with its tutorial skipped; from about 60 s it polls its chords, and nothing
// more happens.
constexpr const char* kIdleStage =
    "at 20000 player 2.47 962.943 9.973\n"
    "at 20000 down SPACE\n"
    "at 26000 up SPACE\n"
    "run 240000\n";

constexpr std::uint32_t kCountFromMs = 120000;
constexpr std::uint32_t kCountToMs = 240000;

struct Counted {
  long allocations = -1;
  std::size_t commands = 0;
};

// Plays the idle stage with the given outputs and counts the allocations between kCountFromMs and
// kCountToMs.
Counted idleStage(records::RunOutputs outputs) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(kIdleStage, "idle stage");
  EXPECT_FALSE(parsed.error) << parsed.errors.front().message();
  long atStart = -1;
  Counted counted;
  outputs.progress = [&](std::uint32_t nowMs, std::uint32_t) {
    if (nowMs == kCountFromMs) atStart = testing_support::allocationsMade();
    if (nowMs == kCountToMs && atStart >= 0) counted.allocations = testing_support::allocationsMade() - atStart;
  };
  substitute::NativeSystem system;
  const records::RunResult result = records::runScenario(parsed.scenario, system, outputs);
  EXPECT_FALSE(result.failed) << result.failure;
  counted.commands = result.commands;
  return counted;
}

TEST(QuietRun, AllocatesNothingForTheCommandsOfAnIdleStage) {
  records::RunOutputs quiet;
  quiet.keepEntries = false;
  const Counted counted = idleStage(quiet);
  EXPECT_GT(counted.commands, 20000u) << "the stage did not poll its chords";
  EXPECT_EQ(counted.allocations, 0) << "allocations in two virtual minutes of the idle stage";
}

// The same stretch with the entries kept: every command is an entry with its bytes, so the count
// shows the window sees the commands at all.
TEST(QuietRun, AKeptRecordAllocatesForEveryCommand) {
  records::RunOutputs kept;
  kept.keepEntries = true;
  const Counted counted = idleStage(kept);
  EXPECT_GT(counted.allocations, 10000) << "the window saw no commands";
}

}  // namespace
