// An hour of the stage under random chords on the substitute host, seeded and reproducible: no
// command the host cannot read, no warning of the world (a clean run has none), no command from
// a thread the host does not run, no end of a thread, the stage never silent for long, and the
// host thread's longest single step measured and shown, and no wait of the host ever run out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "bridge/scheduler.h"
#include "platform/keys.h"
#include "platform/portable.h"
#include "substitute/native_system.h"
#include "records/record.h"
#include "substitute/substitute_host.h"

namespace {

using lumaset::Key;
using RealClock = std::chrono::steady_clock;

// The native system, with the real time of every host step measured.
class TimedSystem final : public substitute::SystemHooks {
 public:
  void attach(substitute::SubstituteHost& host) override { native_.attach(host); }
  void detach() override { native_.detach(); }
  std::uintptr_t scriptSpaceBase() const override { return native_.scriptSpaceBase(); }
  void stepScript(HostScript* record) override {
    const auto began = RealClock::now();
    native_.stepScript(record);
    longestStep = std::max(longestStep, RealClock::now() - began);
  }
  void scriptsShutdown() override { native_.scriptsShutdown(); }
  void scriptsFreshStart() override { native_.scriptsFreshStart(); }
  const char16_t* customText(const char* key) override { return native_.customText(key); }

  RealClock::duration longestStep{0};

 private:
  substitute::NativeSystem native_;
};

std::int32_t integerAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(value);
}

// Everything the host reports, checked as it happens; a run of any length needs the same memory.
class SoakWatch final : public substitute::HostListener {
 public:
  void command(const substitute::RecordedCommand& c) override {
    ++commands;
    recent_[commands % recent_.size()] = scenes::formatTime(c.timeMs) + " " + std::to_string(c.thread) + " " + describe(c);
    for (const std::string& warning : c.warnings) {
      // The stage leaves every slot holding an entity that is gone, so that every delete chord
      // may be issued on any slot, and its start-up destroys the tutorial's car whatever it holds:
      // a clean run meets gone entities too (its deletes of them are notes, not warnings). Every
      // other warning is of a malformed command.
      if (warning.find(" is gone (") != std::string::npos) ++goneWarnings;
      else fault(c.timeMs, "warning: " + warning + " at " + describe(c));
    }
    if (running_.count(c.thread) == 0) fault(c.timeMs, "thread " + std::to_string(c.thread) + " is not running: " + describe(c));
    const auto last = lastByThread_.find(c.thread);
    if (last != lastByThread_.end()) longestSilence = std::max(longestSilence, c.timeMs - last->second);
    lastByThread_[c.thread] = c.timeMs;
    // The stage's thread is the one that shows "!SENTI" when its main loop begins.
    if (stage_ == 0 && describe(c).find("\"!SENTI\"") != std::string::npos) stage_ = c.thread;
    if (c.thread == stage_ && (c.bytes[0] | (c.bytes[1] << 8)) == lumaset::command(lumaset::Cmd::wait).opcode &&
        integerAt(c.bytes, 3) == 250)
      ++loopTops;
  }
  void event(const substitute::HostEvent& e) override {
    if (e.what.find("started") != std::string::npos) running_.insert(e.thread);
    if (e.what.find("ended") != std::string::npos) fault(e.timeMs, e.what);
  }

  // The last commands, oldest first: where a stage that stopped coming round stands.
  std::string recent() const {
    std::string out;
    for (std::size_t i = 1; i <= recent_.size(); ++i) out += "  " + recent_[(commands + i) % recent_.size()] + "\n";
    return out;
  }

  // From now on the silences count: the start-up's long waits lie behind.
  void measureSilencesFromNow() { lastByThread_.clear(); longestSilence = 0; }

  std::size_t commands = 0;
  std::size_t goneWarnings = 0;
  std::size_t loopTops = 0;  // the stage's waits at its loop top
  std::uint32_t longestSilence = 0;  // the longest virtual time between two commands of one thread
  std::vector<std::string> faults;

 private:
  static std::string describe(const substitute::RecordedCommand& c) { return records::describeCommand(c.bytes, c.names) + " -> " + c.effect; }
  void fault(std::uint32_t ms, const std::string& what) {
    if (faults.size() < 10) faults.push_back(scenes::formatTime(ms) + " " + what);
  }
  std::int32_t stage_ = 0;
  std::array<std::string, 24> recent_;
  std::set<std::int32_t> running_;
  std::map<std::int32_t, std::uint32_t> lastByThread_;
};

// Chords as a player presses them: now and then a modifier, one or two keys of the keyboard's
// table, held for up to 40 frames and let go for up to 40.
class RandomChords {
 public:
  explicit RandomChords(std::uint32_t seed) : random_(seed) {}

  void next(std::vector<Key>& chord, std::uint32_t& holdFrames, std::uint32_t& gapFrames) {
    static const Key kModifiers[] = {Key::insert, Key::del, Key::leftShift, Key::leftControl, Key::tab};
    chord.clear();
    if (pick(3) != 0) chord.push_back(kModifiers[pick(std::size(kModifiers))]);
    for (std::size_t keys = 1 + pick(2); keys > 0; --keys) chord.push_back(lumaset::keyTable[pick(lumaset::kKeyCount)].key);
    holdFrames = 1 + static_cast<std::uint32_t>(pick(40));
    gapFrames = static_cast<std::uint32_t>(pick(41));
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::mt19937 random_;
};

std::uint32_t soakSeed() {
  const char* given = std::getenv("LUMASET_SOAK_SEED");
  return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 20261222u;
}

constexpr std::uint32_t kSoakMs = 60 * 60 * 1000;
constexpr substitute::Vec3 kMarker{2.47f, 962.943f, 9.973f};
constexpr substitute::Vec3 kPlayerAt{100.0f, 200.0f, 10.0f};

TEST(StageSoak, AnHourOfRandomChords) {
  const std::uint32_t seed = soakSeed();
  std::printf("stage soak seed %u (LUMASET_SOAK_SEED plays it again)\n", seed);
  SCOPED_TRACE("stage soak seed " + std::to_string(seed));
  TimedSystem system;
  SoakWatch watch;
  substitute::HostOptions options;
  options.keepHistory = false;
  substitute::SubstituteHost host(system, options, &watch);

  // Into the stage's main loop, SPACE held to skip the mini-tutorial.
  host.runUntil(30000);
  host.setKey(lumaset::virtualKey(Key::space), true);
  host.world().movePlayer(kMarker);
  while (watch.loopTops == 0 && host.now() < 120000 && !host.failed()) host.runFrame();
  host.setKey(lumaset::virtualKey(Key::space), false);
  ASSERT_GT(watch.loopTops, 0u) << "the stage never reached its main loop";
  host.world().movePlayer(kPlayerAt);

  watch.measureSilencesFromNow();
  system.longestStep = {};
  const lumaset::platform::BoundedWaits eventWaits = lumaset::platform::boundedEventWaits();
  RandomChords chords(seed);
  std::vector<Key> chord;
  std::uint32_t hold = 0, gap = 0;
  std::size_t played = 0;
  const auto began = RealClock::now();
  const std::uint32_t end = host.now() + kSoakMs;
  while (host.now() < end && !host.failed() && watch.faults.empty()) {
    chords.next(chord, hold, gap);
    for (Key key : chord) host.setKey(lumaset::virtualKey(key), true);
    for (std::uint32_t f = 0; f < hold; ++f) host.runFrame();
    for (Key key : chord) host.setKey(lumaset::virtualKey(key), false);
    for (std::uint32_t f = 0; f < gap; ++f) host.runFrame();
    ++played;
  }
  const double realSeconds = std::chrono::duration<double>(RealClock::now() - began).count();
  const double longestStepMs = std::chrono::duration<double, std::milli>(system.longestStep).count();
  std::printf("%zu chords, %zu commands, %zu loop tops in %u s of virtual time, %.1f s of real time; the longest "
              "host step took %.3f ms; the longest silence of a thread %u ms; %zu commands on gone entities\n",
              played, watch.commands, watch.loopTops, kSoakMs / 1000, realSeconds, longestStepMs, watch.longestSilence,
              watch.goneWarnings);
  ASSERT_FALSE(host.failed()) << host.failureMessage();
  for (const std::string& fault : watch.faults) ADD_FAILURE() << fault;
  // The main loop's longest wait is 500 ms (a fade, or the player model's use); a thread that
  // issues nothing for a second has stopped taking its turns.
  EXPECT_LE(watch.longestSilence, 1000u);
  // Every hand-back came before the host gave up on it: no step waited out a thread, whatever
  // the real time each took (that is the benchmarks' to judge).
  EXPECT_GT(lumaset::platform::boundedEventWaits().made, eventWaits.made);
  EXPECT_EQ(lumaset::platform::boundedEventWaits().timedOut, eventWaits.timedOut) << "a step waited out a thread";
  EXPECT_EQ(lumaset::overdueThread, nullptr);
  EXPECT_GT(watch.loopTops, kSoakMs / 20000) << "the stage stopped coming round its loop; its last commands:\n" << watch.recent();
}

}  // namespace
