// Takes played closed-loop on the substitute host: the stage's lines heard as they are said, the
// keys pressed and released as the take player decides. The expected lines are the stage's deeds
// in the order the take asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/scheduler.h"
#include "chord_names.h"
#include "records/record.h"
#include "scenes/scene.h"
#include "substitute/native_system.h"

namespace {

using Lines = std::vector<std::string>;
using chord_names::kWeather;
// The main loop's chords the takes press, from the rows that read them.
const std::string kGroup1 = chord_names::sceneChordOf<lumaset::createActorGroup>(1);
const std::string kGroup2 = chord_names::sceneChordOf<lumaset::createActorGroup>(2);
const std::string kTimeMenu = chord_names::sceneChordOf<lumaset::runTimeOfDayMenu>();
const std::string kPlayerMenu = chord_names::sceneChordOf<lumaset::runPlayerModelMenu>();
const std::string kCar1Menu = chord_names::sceneChordOf<lumaset::runCarModelMenu>(0);
const std::string kTextsOn = chord_names::sceneChordOf<lumaset::enableTextDisplay>();

constexpr std::int32_t kStageThread = 2;

// The walk into the stage marker, then the take from the stage's start: the mini-tutorial skipped
// first.
const std::string kToTheStage = "at 20000 player 2.47 962.943 9.973\nat 20000 take\ntap SPACE\n";

class Takes : public ::testing::Test {
 protected:
  void play(const std::string& text) {
    const scenes::ParsedScenario parsed = scenes::parseScenario(text, "t.scn");
    ASSERT_FALSE(parsed.error) << parsed.error->message();
    // As in a fresh process: the world setup and the intro are thread 1, the stage thread 2.
    lumaset::nextThreadId = 1;
    lumaset::markerWanted = 1;
    substitute::NativeSystem system;
    run_ = records::runScenario(parsed.scenario, system, records::RunOutputs{});
    ASSERT_FALSE(run_.failed) << run_.failure;
  }

  // The stage thread's lines of the given kind, in the timeline's words.
  Lines stage(records::TraceEntry::Kind kind) const {
    Lines lines;
    for (const records::TraceEntry& e : run_.entries)
      if (e.kind == kind && e.thread == kStageThread) lines.push_back(records::describeEntry(e));
    return lines;
  }

  Lines commandsStarting(const std::string& start) const {
    Lines lines;
    for (const std::string& line : stage(records::TraceEntry::Kind::command))
      if (line.starts_with(start)) lines.push_back(line);
    return lines;
  }

  records::RunResult run_;
};

// Group 1 cast with model 4, three steps up from model 1, and the weather one step on, to cloudy:
// each chord acted on once, each menu key once.
TEST_F(Takes, CastsAGroupAndTurnsTheWeatherEachChordOnce) {
  play(kToTheStage + "chord " + kGroup1 + "\ntap PRIOR 3\ntap BACK\nchord " + kWeather + "\nrun 60000\n");
  EXPECT_TRUE(run_.takeFinished) << run_.takeFailure;
  EXPECT_EQ(stage(records::TraceEntry::Kind::said),
            (Lines{"SAYS stage begins", "SAYS tutorial skipped", "SAYS stage ready", "SAYS chord " + kGroup1, "SAYS menu actor open 1", "SAYS menu actor up 2",
                   "SAYS menu actor up 3", "SAYS menu actor up 4", "SAYS menu actor confirm 4", "SAYS chord " + kWeather}));
  const Lines created = commandsStarting("createActor(");
  ASSERT_FALSE(created.empty());
  EXPECT_TRUE(created.back().starts_with("createActor(4, 4, ")) << created.back();
  EXPECT_EQ(commandsStarting("setWeather("), (Lines{"setWeather(1)"}));
}

// Every deed the stage says, each as it acts: the time-of-day, player, actor and car menus, a
// chord-section row and a door both ways.
TEST_F(Takes, TheStageSaysEachDeedAsItActs) {
  play(kToTheStage +
       "chord " + kTimeMenu + "\ntap PRIOR 2\ntap NEXT\ntap BACK\n"
       "chord " + kPlayerMenu + "\ntap PRIOR\ntap BACK\n"
       "chord " + kGroup2 + "\ntap BACK\ntap BACK\n"
       "chord " + kCar1Menu + "\ntap NEXT\ntap BACK\n"
       "chord HOME E\n"
       "at 60000 player -962.73 146.11 9.4\ndoor 22 within 40000\nat 64000 player -962.57 146.97 9.4\ndoor 22\n"
       "run 70000\n");
  EXPECT_TRUE(run_.takeFinished) << run_.takeFailure;
  EXPECT_EQ(stage(records::TraceEntry::Kind::said),
            (Lines{"SAYS stage begins", "SAYS tutorial skipped", "SAYS stage ready",
                   "SAYS chord " + kTimeMenu, "SAYS menu time open 0", "SAYS menu time up 1", "SAYS menu time up 2",
                   "SAYS menu time down 1", "SAYS menu time confirm 1",
                   "SAYS chord " + kPlayerMenu, "SAYS menu player open BGA", "SAYS menu player up BGB",
                   "SAYS menu player confirm BGB",
                   "SAYS chord " + kGroup2, "SAYS menu actor open 1", "SAYS menu actor confirm 1", "SAYS menu actor open 1",
                   "SAYS menu actor confirm 1",
                   "SAYS chord " + kCar1Menu, "SAYS menu car open 130", "SAYS menu car down 179", "SAYS menu car confirm 179",
                   "SAYS section HOME E",
                   "SAYS door 22 in", "SAYS door 22 out"}));
}

// A tap with no menu open presses nothing and ends the take with its line; the run stops there.
TEST_F(Takes, ATapWithNoMenuOpenEndsTheTake) {
  play(kToTheStage + "chord " + kTextsOn + "\ntap PRIOR within 3000\nchord " + kWeather + "\nrun 60000\n");
  EXPECT_FALSE(run_.takeFinished);
  EXPECT_EQ(run_.takeFailure, "t.scn:5: tap PRIOR timed out after 3000 ms; no menu was open, and the stage's "
                              "last deed was chord " + kTextsOn);
  EXPECT_TRUE(commandsStarting("setWeather(").empty());
}

// A run that ends in the middle of a step ends the take there, and the take lets go of its keys:
// a chord held while the actor menu, which reads only its own keys, stays open.
TEST_F(Takes, ARunThatEndsMidStepReleasesTheKeysHeld) {
  play(kToTheStage + "chord " + kGroup1 + "\nchord " + kGroup2 + " within 60000\nrun 40000\n");
  EXPECT_EQ(run_.takeFailure, "t.scn:5: chord " + kGroup2 + " stopped: the run ended before the step was done");
  Lines take;
  for (const records::TraceEntry& e : run_.entries)
    if (e.kind == records::TraceEntry::Kind::event && e.source == "take") take.push_back(e.what);
  ASSERT_GE(take.size(), 3u);
  EXPECT_EQ(Lines(take.end() - 3, take.end()),
            (Lines{"down " + kGroup2, "up " + kGroup2,
                   "take stopped: t.scn:5: chord " + kGroup2 + " stopped: the run ended before the step was done"}));
}

// A timed press held through no read of its keys together is named; one held through a pass is
// read, and is not.
TEST_F(Takes, ATimedPressNeverReadIsNamed) {
  play(kToTheStage + "at 40000 press " + kGroup2 + " for 60\nat 45000 press " + kTextsOn + " for 900\nrun 50000\n");
  EXPECT_EQ(run_.missedPressCount, 1u);
  EXPECT_EQ(run_.missedPresses, (Lines{"t.scn:4: " + kGroup2 + " was held 60 ms but never read down together"}));
  EXPECT_EQ(stage(records::TraceEntry::Kind::said), (Lines{"SAYS stage begins", "SAYS tutorial skipped", "SAYS stage ready", "SAYS chord " + kTextsOn}));
}

}  // namespace

namespace {

Lines saidStarting(const Lines& said, const std::string& start) {
  Lines lines;
  for (const std::string& line : said)
    if (line.starts_with(start)) lines.push_back(line);
  return lines;
}

// The same steps three times: each menu opens on the model it showed last, and each 'pick' still
// chooses model 6, going the shortest way round from wherever the menu opened (up from 1, then
// not at all, then down from 9).
TEST_F(Takes, PickChoosesTheSameModelWhereverTheMenuOpens) {
  play("at 20000 player 2.47 962.943 9.973\nat 20000 take\nready within 60000\n"
       "chord " + kGroup1 + "\npick 6\nchord " + kGroup1 + "\npick 6\n"
       "chord " + kGroup1 + "\ntap PRIOR\ntap PRIOR\npick 6\n"
       "chord " + kGroup1 + "\npick 6\nrun 120000\n");
  EXPECT_TRUE(run_.takeFinished) << run_.takeFailure;
  const Lines said = stage(records::TraceEntry::Kind::said);
  EXPECT_EQ(saidStarting(said, "SAYS menu actor confirm"), Lines(4, "SAYS menu actor confirm 6"));
  // From 6 the ring reads 6, 9, 10: the third menu is stepped up twice to 10, then back down.
  EXPECT_EQ(saidStarting(said, "SAYS menu actor down"), (Lines{"SAYS menu actor down 9", "SAYS menu actor down 6"}));
  EXPECT_EQ(saidStarting(said, "SAYS menu actor up").size(), 5u + 2u);
}

// A take started before the stage is ready waits for it, through the welcome and the whole
// mini-tutorial, and then casts.
TEST_F(Takes, AReadyStepWaitsForTheStageAfterItsTutorial) {
  play("at 1000 take\nready within 90000\nat 20000 player 2.47 962.943 9.973\nchord " + kWeather + "\nrun 120000\n");
  EXPECT_TRUE(run_.takeFinished) << run_.takeFailure;
  EXPECT_EQ(stage(records::TraceEntry::Kind::said), (Lines{"SAYS stage begins", "SAYS stage ready", "SAYS chord " + kWeather}));
}

// A fresh start ends the stage: a ready step after it waits for the new stage, through the new
// welcome and the walk into the marker again, instead of finding the old one ready.
TEST_F(Takes, AReadyStepAfterAFreshStartWaitsForTheNewStage) {
  play("at 20000 player 2.47 962.943 9.973\nat 20000 take\nready within 90000\nchord " + kWeather + "\npause 40000\n"
       "at 100000 reset\nready within 120000\nat 120000 player 2.47 962.943 9.973\nchord " + kWeather + " within 2000\nrun 250000\n");
  EXPECT_TRUE(run_.takeFinished) << run_.takeFailure;
  Lines said;
  for (const records::TraceEntry& e : run_.entries)
    if (e.kind == records::TraceEntry::Kind::said) said.push_back(records::describeEntry(e));
  EXPECT_EQ(said, (Lines{"SAYS stage begins", "SAYS stage ready", "SAYS chord " + kWeather, "SAYS stage ended",
                         "SAYS stage begins", "SAYS stage ready", "SAYS chord " + kWeather}));
}

// A scene played "by hand" with uneven holds (one too short to be read, one read twice, menu
// keys held for one step or several), recorded as a take, and the take played again: the stage
// does the same deeds, and the world ends the same (the models, the hour, the weather).
TEST(RecordedTakes, PlayAgainWhatTheStageDidByHand) {
  const std::string byHand =
      "at 20000 player 2.47 962.943 9.973\nat 24000 press SPACE for 3000\n"
      "at 70000 press " + kWeather + " for 40\nat 72000 press " + kWeather + " for 1500\n"
      "at 76000 press " + kGroup1 + " for 700\nat 78000 press PRIOR for 300\nat 79000 press PRIOR for 900\n"
      "at 81000 press BACK for 300\nat 83000 press " + kTimeMenu + " for 700\nat 85000 press NEXT for 400\n"
      "at 86000 press BACK for 300\nrun 100000\n";
  struct Played {
    Lines deeds;
    std::string state;
  };
  auto play = [](const std::string& text, std::ostream* recordTo) {
    const scenes::ParsedScenario parsed = scenes::parseScenario(text, "hand.scn");
    EXPECT_FALSE(parsed.error) << parsed.error->message();
    lumaset::nextThreadId = 1;
    lumaset::markerWanted = 1;
    substitute::NativeSystem system;
    std::ostringstream state;
    records::RunOutputs outputs;
    outputs.state = &state;
    outputs.recordedTake = recordTo;
    const records::RunResult run = records::runScenario(parsed.scenario, system, outputs);
    EXPECT_FALSE(run.failed) << run.failure;
    if (run.hadTake) {
      EXPECT_TRUE(run.takeFinished) << run.takeFailure;
    }
    Played played;
    for (const records::TraceEntry& e : run.entries)
      if (e.kind == records::TraceEntry::Kind::said) played.deeds.push_back(records::describeEntry(e));
    // The world, without the times the state holds: the take acts as soon as the stage can.
    const std::string json = state.str();
    const std::size_t from = json.find("\"player\""), to = json.find("\"textsOnScreen\"");
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << json;
    if (from != std::string::npos && to != std::string::npos) played.state = json.substr(from, to - from);
    return played;
  };
  std::ostringstream recorded;
  const Played hand = play(byHand, &recorded);
  const Played again = play(recorded.str(), nullptr);
  EXPECT_EQ(again.deeds, hand.deeds) << recorded.str();
  EXPECT_EQ(std::count(hand.deeds.begin(), hand.deeds.end(), "SAYS chord " + kWeather), 2) << "the long hold read twice";
  EXPECT_EQ(again.state, hand.state);
}

// AltGr sends LEFT CTRL with RIGHT ALT: held with Q once group 2 is complete, the stage acts on
// LEFT CTRL + Q and never reads RIGHT ALT, and the press is no missed one.
TEST_F(Takes, ATimedPressWithMoreKeysThanItsChordCountsWhenTheStageActs) {
  play(kToTheStage + "chord " + kGroup2 + "\ntap BACK 2\nat 45000 press LCONTROL RMENU Q for 900\nrun 50000\n");
  EXPECT_EQ(stage(records::TraceEntry::Kind::said).back(), "SAYS section LCONTROL Q");
  EXPECT_EQ(run_.missedPressCount, 0u);
  EXPECT_EQ(run_.missedPresses, Lines{});
}

}  // namespace
