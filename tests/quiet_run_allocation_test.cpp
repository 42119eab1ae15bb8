// A quiet run of the simulator (no history, no timeline, no trace: what `lumaset-sim -q` plays)
// allocates nothing for the commands it carries out once the stage idles: the host reuses the
// room of what it handed on, and the world builds no words that nothing reads. A program of its
// own, as it replaces the global allocation functions to count every call on any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "records/record.h"
#include "scenes/scene.h"
#include "substitute/native_system.h"

namespace {
std::atomic<long> allocations{0};

void* counted(std::size_t size) {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
// Not inlined into a delete expression, where the compiler would take free for a mismatch.
[[gnu::noinline]] void released(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, std::size_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t) noexcept { released(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { released(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { released(p); }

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
    if (nowMs == kCountFromMs) atStart = allocations.load();
    if (nowMs == kCountToMs && atStart >= 0) counted.allocations = allocations.load() - atStart;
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
