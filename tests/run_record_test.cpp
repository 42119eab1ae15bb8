// What a run of the system's own scripts tells: a test's result, the keys the stage read, the
// script threads' starts and ends, and the state at the end. Each scenario starts as in a fresh
// process; expected lines are written from what the intro and the stage must do.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/scheduler.h"
#include "substitute/native_system.h"
#include "records/record.h"

namespace {

using records::TraceEntry;

records::RunResult play(const char* text, const records::RunOutputs& outputs = {}) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(text, "t.scn");
  EXPECT_FALSE(parsed.error) << parsed.error->message();
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  return records::runScenario(parsed.scenario, system, outputs);
}

std::vector<const TraceEntry*> commandsOf(const records::RunResult& run, std::int32_t thread, const char* name) {
  std::vector<const TraceEntry*> found;
  for (const TraceEntry& entry : run.entries)
    if (entry.kind == TraceEntry::Kind::command && entry.thread == thread && records::describeEntry(entry).starts_with(name))
      found.push_back(&entry);
  return found;
}

// The intro tests the player against the marker's box every 100 ms; the player is in it from
// 20 s on, so every test before says no and the first one after says yes, and is the last.
TEST(RunRecord, TheArrivalTestSaysNoBeforeThePlayerStandsInTheMarkerAndYesOnce) {
  const records::RunResult run = play("at 20000 player 2.47 962.943 9.973\nrun 22000");
  const auto tests = commandsOf(run, 1, "isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)");
  ASSERT_GE(tests.size(), 2u);
  for (std::size_t i = 0; i + 1 < tests.size(); ++i) {
    EXPECT_LT(tests[i]->timeMs, 20000u);
    EXPECT_EQ(tests[i]->effect, "no") << scenes::formatTime(tests[i]->timeMs);
  }
  EXPECT_GE(tests.back()->timeMs, 20000u);
  EXPECT_LT(tests.back()->timeMs, 20100u);
  EXPECT_EQ(tests.back()->effect, "yes");
  // The timeline writes the result after the test.
  std::ostringstream timeline;
  records::writeTimeline(run.entries, timeline);
  EXPECT_NE(timeline.str().find("thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> yes\n"),
            std::string::npos);
}

#if !defined(_WIN32)  // under Windows the system reads the real keyboard

// The mini-tutorial tests SPACE five times. Pressed from 21 s to 23 s, between the first test
// (behind "!WELC_3") and the second (3100 ms later), it is read as up every time and the
// tutorial plays to "!SENTI"; held from 21 s on, the second test reads it down and the stage skips.
TEST(RunRecord, KeyReadsShowASpaceThatMissedEverySkipTest) {
  records::RunOutputs outputs;
  outputs.timelineOptions.keys = true;
  const records::RunResult missed =
      play("at 16000 player 2.47 962.943 9.973\nat 21000 press SPACE for 2000\nrun 60000", outputs);
  // The SPACE reads up to the tutorial's last text; the main loop reads other keys after it.
  auto spaceReads = [](const records::RunResult& run) {
    std::vector<std::string> reads;
    for (const TraceEntry& entry : run.entries) {
      if (entry.thread != 2) continue;
      if (entry.kind == TraceEntry::Kind::text && entry.text.key == "!SENTI") break;
      if (entry.kind == TraceEntry::Kind::key && entry.virtualKey == 0x20) reads.push_back(records::describeEntry(entry));
    }
    return reads;
  };
  const std::vector<std::string> reads = spaceReads(missed);
  const bool endShown = std::any_of(missed.entries.begin(), missed.entries.end(), [](const TraceEntry& e) {
    return e.kind == TraceEntry::Kind::text && e.text.key == "!SENTI";
  });
  EXPECT_EQ(reads, std::vector<std::string>(5, "key SPACE: up"));
  EXPECT_TRUE(endShown);

  const records::RunResult held = play("at 16000 player 2.47 962.943 9.973\nat 21000 down SPACE\nrun 30000", outputs);
  EXPECT_EQ(spaceReads(held), (std::vector<std::string>{"key SPACE: up", "key SPACE: down"}));
  // Without --keys nothing of it is noted.
  const records::RunResult quiet = play("at 16000 player 2.47 962.943 9.973\nrun 30000");
  EXPECT_TRUE(std::none_of(quiet.entries.begin(), quiet.entries.end(),
                           [](const TraceEntry& e) { return e.kind == TraceEntry::Kind::key; }));
}

#endif

std::vector<std::string> hostEvents(const records::RunResult& run) {
  std::vector<std::string> events;
  for (const TraceEntry& entry : run.entries)
    if (entry.kind == TraceEntry::Kind::event) events.push_back(scenes::formatTime(entry.timeMs) + " " + entry.what);
  return events;
}

// Before the fresh start the intro (MAIN's thread) is 1 and the stage 2; after it, MAIN's
// thread takes the next free id, 2 again. A shutdown ends the threads once.
TEST(RunRecord, TheHostNotesEachThreadItStartsAndEachOneAFreshStartOrAShutdownEnds) {
  const records::RunResult run = play(
      "at 16000 player 2.47 962.943 9.973\nat 25000 reset\nat 26000 shutdown\nat 27000 shutdown\nrun 28000");
  const std::vector<std::string> events = hostEvents(run);
  const std::vector<std::string> expected{
      "00:00.000 host started",
      "00:00.000 thread 1 started on the host's first script",
      "00:16.000 player to (2.47, 962.943, 9.973)",
      "00:16.080 thread 2 started",
      "00:25.000 reset",
      "00:25.000 fresh start",
      "00:25.000 thread 1 MAIN ended by the fresh start",
      "00:25.000 thread 2 ended by the fresh start",
      "00:25.000 thread 2 started on the host's first script",
      "00:26.000 shutdown",
      "00:26.000 shutdown",
      "00:26.000 thread 2 MAIN ended by the shutdown",
      "00:27.000 shutdown",
      "00:27.000 shutdown",
  };
  EXPECT_EQ(events, expected);
  const auto ended = std::find_if(run.entries.begin(), run.entries.end(),
                                  [](const TraceEntry& e) { return e.what == "thread 2 ended by the fresh start"; });
  ASSERT_NE(ended, run.entries.end());
  EXPECT_EQ(ended->thread, 2);
}

// At 1 s the intro has shown the welcome's title (4000 ms) and first message (5000 ms) at 280 ms
// and waits 5100 ms; it has locked the controls and placed no camera.
TEST(RunRecord, StateHoldsTheThreadsTheCameraAndTheTextsOnScreen) {
  std::ostringstream state;
  records::RunOutputs outputs;
  outputs.state = &state;
  play("run 1000", outputs);
  const auto json = nlohmann::ordered_json::parse(state.str());
  EXPECT_EQ(json["threads"].dump(), R"([{"id":1,"name":"MAIN","waiting":true,"until":5380}])");
  EXPECT_EQ(json["camera"]["followsPlayer"], true);
  ASSERT_EQ(json["textsOnScreen"].size(), 2u);
  EXPECT_EQ(json["textsOnScreen"][0]["key"], "!WELC_0");
  EXPECT_EQ(json["textsOnScreen"][0]["until"], 4280);
  EXPECT_EQ(json["textsOnScreen"][1]["shown"], "Welcome to Lumaset, version 2.2!");
  EXPECT_EQ(json["textsOnScreen"][1]["until"], 5280);
  EXPECT_EQ(json["player"]["controlsLocked"], true);
}

}  // namespace
