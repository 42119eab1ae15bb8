// The companion hears the game as the simulator does: the simulator plays a take closed-loop on
// the substitute host, handing its take every stage line from the run's start; the companion is
// handed the same lines at the same times, with the start key at the take's time, and must
// press and release the very keys the simulator's take did. The stage here opens a menu before the
// take starts, which a companion that heard only while a take runs would miss. (A stage test: the
// stage's keys are scripted natively only.)
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/report.h"
#include "companion_hands.h"
#include "chord_names.h"
#include "bridge/scheduler.h"
#include "bridge/version.h"
#include "records/record.h"
#include "scenes/scene.h"
#include "substitute/native_system.h"
#include "tools/takes/companion.h"

namespace {

using Deeds = std::vector<std::string>;

using KeyHands = testing_support::CompanionHands;

// The menu opened by the scene's own keys at 32 s; the take, from 34 s, steps it to 6 and
// chooses.
const std::string kScene =
    "at 20000 player 2.47 962.943 9.973\nat 20000 down SPACE\nat 30000 up SPACE\n"
    "at 32000 press " + chord_names::sceneChordOf<lumaset::createActorGroup>(1) +
    " for 400\nat 34000 take\ntap PRIOR 2\npick 6\nrun 50000\n";

TEST(TakesCompanion, HearsTheGameAsTheSimulatorDoes) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(kScene, "t.scn");
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  const records::RunResult run = records::runScenario(parsed.scenario, system, records::RunOutputs{});
  ASSERT_TRUE(run.takeFinished) << run.takeFailure;

  Deeds simulated;
  std::vector<const records::TraceEntry*> said;
  for (const records::TraceEntry& entry : run.entries) {
    if (entry.kind == records::TraceEntry::Kind::said) said.push_back(&entry);
    if (entry.kind == records::TraceEntry::Kind::event && entry.source == std::string("take") &&
        (entry.what.starts_with("down ") || entry.what.starts_with("up ")))
      simulated.push_back(entry.what);
  }
  ASSERT_FALSE(simulated.empty());

  const std::string file = testing::TempDir() + "companion_hears_as_the_simulator.scn";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(kScene.data(), 1, kScene.size(), out);
  std::fclose(out);
  KeyHands hands;
  takes::CompanionOptions options;
  options.take = file;
  takes::Companion companion(options, hands);
  ASSERT_TRUE(companion.begin());
  constexpr std::uint32_t kGame = 9;
  companion.hear(kGame, LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".", 0);
  companion.inFront(true, 0);
  bool started = false;
  for (const records::TraceEntry* line : said) {
    if (!started && line->timeMs >= parsed.scenario.take->startMs) {
      companion.startKey(parsed.scenario.take->startMs);
      started = true;
    }
    companion.hear(kGame, line->what, line->timeMs);
    companion.tick(line->timeMs);
  }
  EXPECT_EQ(hands.presses(), simulated);
  EXPECT_FALSE(companion.playing()) << "the take played to its end";
}

// The simulator's run of a scene, what the stage said in it, and the take it recorded.
struct SceneRun {
  records::RunResult result;
  std::vector<const records::TraceEntry*> said;
  Deeds deeds;
  std::string recorded;
};
SceneRun runScene(const std::string& text) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(text, "hand.scn");
  EXPECT_FALSE(parsed.error) << parsed.error->message();
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  std::ostringstream recorded;
  records::RunOutputs outputs;
  outputs.recordedTake = &recorded;
  SceneRun run{records::runScenario(parsed.scenario, system, outputs), {}, {}, {}};
  EXPECT_FALSE(run.result.failed) << run.result.failure;
  for (const records::TraceEntry& entry : run.result.entries)
    if (entry.kind == records::TraceEntry::Kind::said) run.said.push_back(&entry), run.deeds.push_back(entry.what);
  run.recorded = recorded.str();
  return run;
}

// A file's lines, but its comments and (all = false) the timed lines of the host's side.
Deeds stepsOf(const std::string& take, bool all) {
  Deeds steps;
  std::istringstream lines(take);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("#") && (all || !line.starts_with("at ") || line.ends_with(" take"))) steps.push_back(line);
  return steps;
}

// A menu's steps are the way to its choice, which a take takes the shortest way round.
Deeds choices(Deeds deeds) {
  std::erase_if(deeds, [](const std::string& d) {
    return d.find(" menu ") != std::string::npos && (d.find(" up ") != std::string::npos || d.find(" down ") != std::string::npos);
  });
  return deeds;
}

const std::string kWalk = "at 20000 player 2.47 962.943 9.973\n";
const std::string kReport = LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".";

// A companion recording a scene played by hand in the game, the stage's lines those of a run of
// the real stage: some presses too short to be read, one held through two reads, a menu stepped
// both ways. Every recording it writes must be the simulator's own recording of that run, and
// must play the same deeds again.
struct Recording : testing::Test {
  static const SceneRun& byHand() {
    static const SceneRun run = runScene(kWalk +
                                         "at 24000 press SPACE for 3000\nat 70000 press INSERT 9 for 40\n"
                                         "at 72000 press INSERT 9 for 1500\nat 76000 press INSERT 1 for 700\n"
                                         "at 78000 press PRIOR for 300\nat 79000 press PRIOR for 900\n"
                                         "at 81000 press NEXT for 300\nat 82000 press BACK for 300\nrun 100000\n");
    return run;
  }
  void begin(std::string record = "", bool replace = false) {
    takes::CompanionOptions options;
    options.record = std::move(record);
    options.replace = replace;
    companion.emplace(options, hands);
    began = companion->begin();
  }
  // The game (started again) reports; a recording from now has the run's own times.
  void report() {
    start = now;
    companion->hear(kGame, kReport, start);
  }
  void play() {
    for (const records::TraceEntry* line : byHand().said) companion->hear(kGame, line->what, start + line->timeMs);
    now = start + 100000;
  }
  void expectPlaysBack(const std::string& recorded) {
    EXPECT_EQ(stepsOf(recorded, true), stepsOf(byHand().recorded, false)) << recorded << "\n" << byHand().recorded;
    // The walks were the player's: the rehearsal adds them, in time order among the steps.
    std::string rehearsal = recorded;
    const std::size_t afterStart = rehearsal.find("at 0 take\n");
    ASSERT_NE(afterStart, std::string::npos) << recorded;
    rehearsal.insert(afterStart + std::string("at 0 take\n").size(), kWalk);
    const SceneRun again = runScene(rehearsal);
    ASSERT_TRUE(again.result.hadTake);
    EXPECT_TRUE(again.result.takeFinished) << again.result.takeFailure << "\n" << recorded;
    EXPECT_EQ(choices(again.deeds), choices(byHand().deeds)) << recorded;
    EXPECT_EQ(again.deeds.back(), "Lumaset stage 1: menu actor confirm 10");
  }
  void expectFilePlaysBack(const std::string& path) {
    ASSERT_EQ(hands.files.count(path), 1u) << path << " was not written: " << testing::PrintToString(hands.lines);
    expectPlaysBack(hands.files.at(path));
  }
  static constexpr std::uint32_t kGame = 9;
  KeyHands hands;
  std::optional<takes::Companion> companion;
  bool began = false;
  std::uint32_t now = 100, start = 0;
};

TEST_F(Recording, FromTheReportOnIsWhatTheSimulatorRecordsAndItPlaysAgain) {
  begin("hand.scn");
  ASSERT_TRUE(began);
  report();
  play();
  companion->close(now, "Ctrl+C");
  expectFilePlaysBack("hand.scn");
  const std::string& text = hands.files.at("hand.scn");
  EXPECT_TRUE(text.starts_with("# A take recorded by lumaset-takes " LUMASET_VERSION " on 2027-01-04 00:12 UTC from play in the game: " +
                               kReport + "\n# Play it in the game with: lumaset-takes hand.scn  (F3 on the stage starts it)\n"))
      << text;
  EXPECT_TRUE(hands.said("into hand.scn (Ctrl+C)")) << testing::PrintToString(hands.lines);
}

// The record key starts and ends a recording; the next is never written over the first.
TEST_F(Recording, TheRecordKeyRecordsAndItsNextPressWrites) {
  begin();
  report();
  companion->recordKey(start);
  play();
  companion->recordKey(now);
  expectFilePlaysBack("recorded.scn");
  EXPECT_TRUE(hands.said("into recorded.scn (F2 was pressed); play it with lumaset-takes recorded.scn"));
  companion->gameGone(now += 10);
  report();
  companion->recordKey(start);
  play();
  companion->recordKey(now);
  expectFilePlaysBack("recorded-2.scn");
  expectFilePlaysBack("recorded.scn");
}

// However the recording ends, what was recorded is written; a file that cannot be written is
// shown whole instead, and what is shown plays as well.
TEST_F(Recording, EveryWayOutWritesWhatWasRecorded) {
  const std::pair<std::string, void (*)(Recording&)> ends[] = {
      {"the game (process 9) has gone", [](Recording& r) { r.companion->gameGone(r.now); }},
      {"Ctrl+C", [](Recording& r) { r.companion->close(r.now, "Ctrl+C"); }},
      {"Lumaset was loaded again", [](Recording& r) { r.companion->hear(kGame, kReport, r.now); }},
  };
  for (const auto& [why, end] : ends) {
    SCOPED_TRACE(why);
    hands = KeyHands{};
    begin("scene.scn");
    report();
    play();
    end(*this);
    expectFilePlaysBack("scene.scn");
    EXPECT_TRUE(hands.said("into scene.scn (" + why)) << testing::PrintToString(hands.lines);
  }
  hands = KeyHands{};
  hands.writable = false;
  begin("scene.scn");
  report();
  play();
  companion->close(now, "Ctrl+C");
  const auto shown = std::find(hands.lines.begin(), hands.lines.end(),
                               "cannot write scene.scn: the disk is full; the take follows, to keep by hand:");
  ASSERT_NE(shown, hands.lines.end()) << testing::PrintToString(hands.lines);
  std::string kept;
  for (auto line = shown + 1; line != hands.lines.end() && line->starts_with("  "); ++line) kept += line->substr(2) + "\n";
  expectPlaysBack(kept);
}

TEST_F(Recording, AFileThatIsThereIsWrittenOverOnlyWhenAsked) {
  hands.files["scene.scn"] = "kept\n";
  begin("scene.scn");
  EXPECT_FALSE(began);
  EXPECT_EQ(companion->exitStatus(), 2);
  EXPECT_EQ(hands.faults, (Deeds{"scene.scn: the file exists; --replace lets --record write over it"}));
  EXPECT_EQ(hands.files.at("scene.scn"), "kept\n");

  begin("scene.scn", true);
  ASSERT_TRUE(began);
  report();
  play();
  companion->recordKey(now);
  expectFilePlaysBack("scene.scn");
}

TEST_F(Recording, NothingIsRecordedWithoutTheGameOrOfNothing) {
  begin();
  companion->recordKey(now += 10);
  EXPECT_TRUE(hands.said("nothing is recorded: ")) << testing::PrintToString(hands.lines);
  report();
  companion->recordKey(now += 10);
  companion->recordKey(now += 10);
  EXPECT_TRUE(hands.files.empty());
  EXPECT_TRUE(hands.said("with nothing the stage did in it: no file written"));
}

}  // namespace
