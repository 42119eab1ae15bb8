// The companion of a whole evening (tools/takes/companion.h), played through its portable core:
// what it presses and says for the game's lines, the start key, the game's end and its window
// leaving the front. Every take here is the companion's file, written as a user would.
#include "tools/takes/companion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/report.h"
#include "bridge/version.h"
#include "companion_hands.h"
#include "tools/takes/press_watch.h"

namespace {

using takes::Companion;
using takes::CompanionOptions;

// Spelled with the macros of the report's own headers, so it keeps to their version and wording.
// Heard from a process, it makes that process the companion's game.
const std::string kReport = LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".";
constexpr std::uint32_t kGame = 40, kOtherGame = 41;

using RecordingHands = testing_support::CompanionHands;

// A file of the running test's own: CTest runs the tests side by side.
std::string writeTake(const std::string& name, const std::string& text) {
  // The path is fixed within one test, so a second call with the same name writes over the take
  // the companion was given; the test that reads the file again rests on this.
  const std::string path = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return path;
}

std::string stage(std::string_view said) { return "Lumaset stage 1: " + std::string(said); }

const std::string kChordTake = "at 0 take\nchord INSERT T within 2000\ntap PRIOR\nrun 60000\n";

// A companion with its take, its game reported and in front.
struct Evening : testing::Test {
  void SetUp() override { begin(kChordTake); }
  // Callable again from a test's body to change the take or the verbosity. The companion is then a
  // new one, but the hands and the clock carry on, so what the first companion said is still found
  // by said().
  void begin(const std::string& text, bool verbose = false) {
    CompanionOptions options;
    options.take = writeTake("evening.scn", text);
    options.verbose = verbose;
    companion.emplace(options, hands);
    ASSERT_TRUE(companion->begin());
    companion->hear(kGame, kReport, now);
    companion->inFront(true, now);
  }
  // Plays the chord take to its end: the chord acted on, a menu opened, PRIOR answered.
  void playChordTake() {
    companion->startKey(now += 10);
    companion->hear(kGame, stage("chord INSERT T"), now += 10);
    // PRIOR goes down only with a menu open, so this line has to come before the move that answers
    // the tap.
    companion->hear(kGame, stage("menu actor open 1"), now += 10);
    companion->hear(kGame, stage("menu actor up 2"), now += 10);
  }
  // Declared before the companion, which presses and speaks through them, so that they are
  // destroyed after it.
  RecordingHands hands;
  std::optional<Companion> companion;
  std::uint32_t now = 100;
};

TEST_F(Evening, EachPressOfTheStartKeyPlaysTheTakeAgain) {
  companion->hear(kGame, stage("door 22 in"), now += 10);
  EXPECT_TRUE(hands.said("stage: door 22 in")) << "between takes the stage's lines are shown";
  for (int play = 1; play <= 3; ++play) {
    // Only the keys are cleared: the lines said pile up over the three plays, which is why each
    // start is looked for by its number.
    hands.deeds.clear();
    playChordTake();
    EXPECT_EQ(hands.deeds, (std::vector<std::string>{"down INSERT T", "up INSERT T", "down PRIOR", "up PRIOR"}))
        << "play " << play;
    EXPECT_FALSE(companion->playing());
    EXPECT_TRUE(hands.said("take " + std::to_string(play) + " starts"));
  }
  EXPECT_TRUE(hands.said("summary: 2 of 2 steps"));
  EXPECT_TRUE(hands.said("  menus chose: nothing"));
  EXPECT_EQ(companion->exitStatus(), std::nullopt) << "the companion stays up between takes";
  companion->close(now, "Ctrl+C");
  EXPECT_EQ(companion->exitStatus(), 0);
}

TEST_F(Evening, OneLineAStepAndASummaryOfTheMenusChosen) {
  // BACK is answered by the menu's confirm, as PRIOR is by its move up, so this take ends with a
  // choice for the summary.
  begin("at 0 take\nchord INSERT 1\ntap BACK\nrun 60000\n");
  companion->startKey(now += 10);
  companion->hear(kGame, stage("chord INSERT 1"), now += 10);
  companion->hear(kGame, stage("menu actor open 1"), now += 10);
  companion->hear(kGame, stage("menu actor confirm 1"), now += 10);
  EXPECT_TRUE(hands.said(":2: chord INSERT 1 (pressed INSERT 1): the stage said chord INSERT 1"));
  EXPECT_TRUE(hands.said(": the stage said menu actor confirm 1"));
  EXPECT_TRUE(hands.said("  menus chose: actor 1"));
  EXPECT_FALSE(hands.said("stage: menu actor open")) << "while a take plays, only its steps are shown";
  EXPECT_FALSE(hands.said("down INSERT")) << "the keys are details";
}

TEST_F(Evening, VerboseShowsEveryKeyAndStageLine) {
  begin(kChordTake, true);
  playChordTake();
  EXPECT_TRUE(hands.said("  down INSERT T"));
  EXPECT_TRUE(hands.said("  up INSERT T"));
  EXPECT_TRUE(hands.said("stage: menu actor up 2"));
}

TEST_F(Evening, TheFileIsReadAgainAtEachStartAndAFaultPressesNothing) {
  playChordTake();
  writeTake("evening.scn", "at 0 take\nchord INSERT NOPE\npause 5\ntap\n");
  hands.deeds.clear();
  companion->startKey(now += 10);
  EXPECT_TRUE(hands.deeds.empty());
  EXPECT_GE(hands.faults.size(), 2u) << "every fault is listed";
  EXPECT_TRUE(hands.said("nothing is pressed: take"));
  // DELETE instead of INSERT tells the file just written from the take read at the beginning.
  writeTake("evening.scn", "at 0 take\nchord DELETE T\nrun 60000\n");
  companion->startKey(now += 10);
  EXPECT_EQ(hands.deeds, (std::vector<std::string>{"down DELETE T"})) << "the mended file plays";
}

TEST_F(Evening, TheGameGoneLetsEveryKeyGoAtOnceAndItsNextStartIsHeard) {
  companion->startKey(now += 10);
  ASSERT_EQ(hands.held.size(), 2u);
  companion->gameGone(now += 10);
  // Deed 0 is the chord going down at the start, so deed 1 is the first thing done after the game
  // went.
  EXPECT_EQ(hands.deeds.at(1), "all up") << "before anything else";
  EXPECT_TRUE(hands.held.empty());
  EXPECT_FALSE(companion->playing());
  EXPECT_TRUE(hands.said(" stopped: the game (process 40) has gone"));
  EXPECT_EQ(companion->gameProcess(), 0u);
  hands.deeds.clear();
  companion->startKey(now += 10);
  EXPECT_TRUE(hands.deeds.empty());
  EXPECT_TRUE(hands.said("nothing is pressed: the game has gone"));
  companion->hear(kOtherGame, kReport, now += 10);
  EXPECT_TRUE(hands.said("the game was started again"));
  EXPECT_EQ(companion->gameProcess(), kOtherGame);
  companion->inFront(true, now);
  companion->startKey(now += 10);
  EXPECT_EQ(hands.deeds, (std::vector<std::string>{"down INSERT T"}));
}

TEST_F(Evening, BetweenTakesTheStageIsHeardAndAGameStartedAgainStartsAfresh) {
  begin("at 0 take\ntap PRIOR\nrun 60000\n");
  companion->hear(kGame, stage("menu actor open 1"), now += 10);
  companion->startKey(now += 10);
  EXPECT_EQ(hands.deeds, (std::vector<std::string>{"down PRIOR"})) << "the menu opened before the take";
  companion->hear(kGame, stage("menu actor up 2"), now += 10);
  // Leaves a menu open at the moment the game goes, a state that must not carry over to the next
  // process.
  companion->hear(kGame, stage("menu actor open 2"), now += 10);
  companion->gameGone(now += 10);
  companion->hear(kOtherGame, kReport, now += 10);
  hands.deeds.clear();
  companion->startKey(now += 10);
  EXPECT_TRUE(hands.deeds.empty()) << "no menu is open in the game started again";
}

TEST_F(Evening, AReportFromAnotherProcessWhileTheGameRunsIsNamedAndIgnored) {
  companion->startKey(now += 10);
  companion->hear(kOtherGame, kReport, now += 10);
  EXPECT_TRUE(hands.said("process 41 said Lumaset's report while the game (process 40) still runs: ignored"));
  EXPECT_TRUE(companion->playing()) << "the take plays on";
  // The same words as the game says two lines on: the process number alone decides whether the
  // keys are let go.
  companion->hear(kOtherGame, stage("chord INSERT T"), now += 10);
  EXPECT_EQ(hands.held.size(), 2u) << "the other process's lines do not count";
  companion->hear(kGame, stage("chord INSERT T"), now += 10);
  EXPECT_TRUE(hands.held.empty());
}

TEST_F(Evening, OutOfFrontTheTakeWaitsWithItsTimeOutPaused) {
  companion->inFront(false, now);
  companion->startKey(now += 10);
  for (const std::string& deed : hands.deeds)
    EXPECT_FALSE(deed.starts_with("down")) << "nothing goes down while another window is in front";
  hands.deeds.clear();
  companion->tick(now += 5000);
  EXPECT_TRUE(companion->playing()) << "the 2 s time-out waits";
  companion->inFront(true, now += 10);
  EXPECT_EQ(hands.deeds, (std::vector<std::string>{"down INSERT T"}));
  // The window came to the front at 5120. This tick is at 6620 and the window leaves at 6630, so
  // 1510 ms of the 2000 are used; the 5000 ms before and the 60000 ms after, out of front, add
  // nothing.
  companion->tick(now += 1500);
  companion->inFront(false, now += 10);
  EXPECT_EQ(hands.deeds.back(), "up INSERT T") << "the held chord goes up when the window leaves";
  companion->tick(now += 60000);
  companion->inFront(true, now += 10);
  EXPECT_EQ(hands.deeds.back(), "down INSERT T");
  EXPECT_TRUE(companion->playing()) << "1.5 s of the time-out were used, in front";
  // Back in front since 66640, this tick at 67240 adds 600 ms to the 1510: 2110 in all, past the
  // 2000. A time-out begun afresh at each return would still be running.
  companion->tick(now += 600);
  EXPECT_FALSE(companion->playing());
  EXPECT_TRUE(hands.held.empty());
  EXPECT_TRUE(hands.said("the take waits (its time-out paused): the game's window is not in front"));
  EXPECT_TRUE(hands.said("the game's window is in front again: the take goes on"));
}

TEST(TakesCompanion, ByTheClockOnePlayAndItsStatus) {
  struct Case {
    const char* text;
    bool withGame;
    int status;
  };
  const Case cases[] = {
      {"at 500 take\nchord INSERT T\nrun 60000\n", true, 0},
      {"at 500 take\nchord INSERT T\nrun 60000\n", false, 1},
  };
  for (const Case& c : cases) {
    RecordingHands hands;
    CompanionOptions options;
    options.take = writeTake("clock.scn", c.text);
    // No start key here: the take's own 500 ms count from the report heard at 1000. The tick at
    // 1400 is 400 ms in and must press nothing; the one at 1500 starts the play.
    options.startByClock = true;
    Companion companion(options, hands);
    ASSERT_TRUE(companion.begin());
    if (c.withGame) companion.hear(kGame, kReport, 1000);
    companion.inFront(c.withGame, 1000);
    companion.tick(1400);
    EXPECT_TRUE(hands.deeds.empty()) << "before its time";
    companion.tick(1500);
    companion.hear(kGame, stage("chord INSERT T"), 1600);
    if (!c.withGame) companion.tick(1500);
    // With the game, the chord's answer ends the one play and gives status 0 without a close,
    // where a companion started by its key stays up; with no report heard the status is 1.
    EXPECT_EQ(companion.exitStatus(), c.status) << c.text;
  }
}

TEST(TakesCompanion, AFileWithFaultsIsRefusedAtTheStart) {
  RecordingHands hands;
  CompanionOptions options;
  // INSERT with no second key is a fault. begin() finds it, so status 2 stands before any line is
  // heard, and the fault goes to the hands' faults, not to their lines.
  options.take = writeTake("faults.scn", "at 0 take\nchord INSERT\n");
  Companion companion(options, hands);
  EXPECT_FALSE(companion.begin());
  EXPECT_EQ(companion.exitStatus(), 2);
  EXPECT_FALSE(hands.faults.empty());
  EXPECT_TRUE(hands.lines.empty()) << "nothing listened for";
}

TEST(TakesPressWatch, OnePressIsOneStartHoweverLongItIsHeld) {
  takes::PressWatch watch;
  // The two arrays go in step. Reads 0 and 1 are a key already down when the watch began; read 2,
  // up, ends that, so read 3 is a press and reads 4 and 5 the same press held. After the ups at 6
  // and 7, read 8 is a second press.
  const bool reads[] = {true, true, false, true, true, true, false, false, true};
  const bool presses[] = {false, false, false, true, false, false, false, false, true};
  for (std::size_t i = 0; i < std::size(reads); ++i)
    EXPECT_EQ(watch.pressed(reads[i]), presses[i]) << "read " << i << " (a key down at the first read is no press)";
}

}  // namespace
