// The stage's main loop: the order of its tests with their yields, held chords, and the global
// chords (time of day and its freeze, the status texts, delete-all, weather, player level).
#include "stage/main_loop_table.h"
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// A pass in which no chord is down: twenty zero waits (before tests 5 to 24), the 45 spot tests
// of the building entrances, of which none counts, then the loop top.
const Lines kQuietPass = zeroWaits(20) + doorTests() + Lines{"wait(250)"};

// The weather chord, for the tests of what it does; where it stands is EachChordActsAtItsPlaceInThePass's.
constexpr lumaset::Chord kWeather = lumaset::kNextWeatherChord;

// Frozen time held again: the clock to the chosen hour, the weather kept.
Lines reapplied(int hour, int weather = 0) {
  return {"setClock(" + std::to_string(hour) + ", 0)", "lockWeather(" + std::to_string(weather) + ")"};
}

TEST_F(StageTest, QuietPassYieldsTwentyTimesAfterItsLoopTop) {
  enterMainLoop();
  const std::size_t from = mark();
  runToLoopTop();
  runToLoopTop();
  expectStage(from, kQuietPass + kQuietPass);
}

// Each chord held from a loop top for one pass: where in the pass it acts shows its place among
// the tests, counted by the zero waits before it.
struct ChordCase {
  const char* what;
  std::initializer_list<Key> keys;
  std::size_t test;  // its place in the pass, from 1
  Lines pass;
};

std::string chordName(std::initializer_list<Key> keys) {
  std::string name;
  for (const Key key : keys) name += std::string(name.empty() ? "" : "+") + std::string(lumaset::keyName(key));
  return name;
}

// The chord a case holds is the one its test of the pass reads: said at once, before a pass that
// would only show that nothing acted.
bool readByItsTest(const ChordCase& c) {
  const lumaset::Chord chord = lumaset::passTests[c.test - 1].chord;
  const bool same = c.keys.size() == 2 && *c.keys.begin() == chord.first && *(c.keys.begin() + 1) == chord.second;
  EXPECT_TRUE(same) << chordName(c.keys) << " did not act: test " << c.test << " of the pass reads "
                    << chordName({chord.first, chord.second}) << " now";
  return same;
}

TEST_F(StageTest, EachChordActsAtItsPlaceInThePass) {
  const ChordCase cases[] = {
      {"INSERT+T, test 2, goes on", {Key::insert, Key::t}, 2, Lines{"showMessage(\"!GMTXON\", 3000, 1)"} + kQuietPass},
      {"DELETE+T, test 3, goes on", {Key::del, Key::t}, 3, Lines{"showMessage(\"!GMTXOF\", 3000, 1)"} + kQuietPass},
      {"DELETE+0, test 4", {Key::del, Key::digit0}, 4, {"setWeather(0)", "setClock(0, 0)", "wait(250)"}},
      {"DELETE+1, test 6", {Key::del, Key::digit1}, 6, zeroWaits(2) + Lines{"destroyActor({g1p1})", "wait(250)"}},
      {"DELETE+2, test 8",
       {Key::del, Key::digit2}, 8,
       zeroWaits(4) + Lines{"destroyActor({g2p1})", "destroyActor({g2p2})", "wait(250)"}},
      {"DELETE+3, test 10",
       {Key::del, Key::digit3}, 10,
       zeroWaits(6) + Lines{"destroyActor({g3p1})", "destroyActor({g3p2})", "destroyActor({g3p3})", "wait(250)"}},
      {"DELETE+4, test 12",
       {Key::del, Key::digit4}, 12,
       zeroWaits(8) + Lines{"destroyActor({g4p1})", "destroyActor({g4p2})", "destroyActor({g4p3})",
                            "destroyActor({g4p4})", "wait(250)"}},
      {"DELETE+5 on a missing car, test 14", {Key::del, Key::digit5}, 14, zeroWaits(10) + Lines{"destroyCar({car1})", "wait(250)"}},
      {"DELETE+7, test 18", {Key::del, Key::digit7}, 18, zeroWaits(14) + Lines{"destroyCar({car2})", "wait(250)"}},
      {"DELETE+C, test 23",
       {Key::del, Key::c}, 23,
       zeroWaits(19) + Lines{"destroyActor({dummy})", "showMessage(\"!WALKD\", 5000, 1)", "wait(250)"}},
      {"INSERT+9, test 25", {Key::insert, Key::digit9}, 25, zeroWaits(20) + Lines{"setWeather(1)", "wait(250)"}},
      {"INSERT+W, test 26", {Key::insert, Key::w}, 26, zeroWaits(20) + Lines{"setLevel010D({player}, 1)", "wait(250)"}},
      {"DELETE+W, test 27", {Key::del, Key::w}, 27, zeroWaits(20) + Lines{"setLevel010D({player}, 0)", "wait(250)"}},
  };
  enterMainLoop();
  for (const ChordCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!readByItsTest(c)) continue;
    const std::size_t from = mark();
    chordForOnePass(c.keys);
    expectStage(from, c.pass);
  }
}

// DELETE+5 and DELETE+7 are tested twice in a pass: a chord that goes down after the first test
// has passed is seen by the second.
TEST_F(StageTest, SecondDeleteCarTestsCatchAChordPressedLate) {
  enterMainLoop();
  std::size_t from = mark();
  runUntilStage("wait(0)", from, 11);  // the yield before test 15, after the first DELETE+5
  holdUntil(lumaset::chordOf<lumaset::deleteCar>(1), "wait(250)");
  expectStage(from, zeroWaits(12) + Lines{"destroyCar({car1})", "wait(250)"});

  from = mark();
  runUntilStage("wait(0)", from, 15);  // before test 19, after the first DELETE+7
  holdUntil(lumaset::chordOf<lumaset::deleteCar>(2), "wait(250)");
  expectStage(from, zeroWaits(16) + Lines{"destroyCar({car2})", "wait(250)"});
}

TEST_F(StageTest, HeldInsertTShowsItsTextOnEveryPass) {
  enterMainLoop();
  const std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::enableTextDisplay>(), "wait(250)", 3);
  const Lines pass = Lines{"showMessage(\"!GMTXON\", 3000, 1)"} + kQuietPass;
  expectStage(from, pass + pass + pass);
  ASSERT_FALSE(host->world().texts().empty());
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "Lumaset Text is now *ON*. Hi there!");
}

TEST_F(StageTest, InsertDeleteAndTTogetherSwitchTheTextsOnAndOffInOnePass) {
  enterMainLoop();
  std::size_t from = mark();
  chordForOnePass({Key::insert, Key::del, Key::t});
  expectStage(from, Lines{"showMessage(\"!GMTXON\", 3000, 1)", "showMessage(\"!GMTXOF\", 3000, 1)"} + kQuietPass);
  // Off again: the weather changes without its text.
  from = mark();
  chordForOnePass({kWeather.first, kWeather.second});
  expectStage(from, zeroWaits(20) + Lines{"setWeather(1)", "wait(250)"});
}

TEST_F(StageTest, SixWeatherStepsComeBackToTheStartWithTheirTexts) {
  enterMainLoop();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  const std::size_t from = mark();
  for (int press = 0; press < 6; ++press) chordForOnePass({kWeather.first, kWeather.second});
  Lines expected;
  for (int weather : {1, 2, 3, 4, 5, 0}) {
    const std::string w = std::to_string(weather);
    expected = expected + zeroWaits(20) +
               Lines{"setWeather(" + w + ")", "showMessage(\"!WEAT" + w + "\", 3000, 1)", "wait(250)"};
  }
  expectStage(from, expected);
  EXPECT_EQ(host->world().weather(), 0);
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "Weather now set to _SUNNY_.");
}

TEST_F(StageTest, PlayerLevelComesRoundFromSixAndStopsAtNought) {
  enterMainLoop();
  std::size_t from = mark();
  for (int press = 0; press < 7; ++press) chordForOnePass(lumaset::chordOf<lumaset::raisePlayerLevel>());
  Lines expected;
  for (int level : {1, 2, 3, 4, 5, 6, 0})
    expected = expected + zeroWaits(20) + Lines{"setLevel010D({player}, " + std::to_string(level) + ")", "wait(250)"};
  expectStage(from, expected);

  from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::raisePlayerLevel>());
  chordForOnePass(lumaset::chordOf<lumaset::raisePlayerLevel>());
  chordForOnePass(lumaset::chordOf<lumaset::lowerPlayerLevel>());
  chordForOnePass(lumaset::chordOf<lumaset::lowerPlayerLevel>());
  chordForOnePass(lumaset::chordOf<lumaset::lowerPlayerLevel>());
  expected.clear();
  for (const char* level : {"1", "2", "1", "0", "0"})
    expected = expected + zeroWaits(20) + Lines{std::string("setLevel010D({player}, ") + level + ")", "wait(250)"};
  expectStage(from, expected);
  EXPECT_EQ(host->world().player().level, 0);
}

TEST_F(StageTest, DeleteAllOnAnEmptyStageStillDestroysEverySlot) {
  enterMainLoop();
  const std::size_t from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::deleteAll>());
  expectStage(from, zeroWaits(20) + Lines{"destroyActor({g1p1})", "destroyActor({g2p1})", "destroyActor({g2p2})",
                                          "destroyActor({g3p1})", "destroyActor({g3p2})", "destroyActor({g3p3})",
                                          "destroyActor({g4p1})", "destroyActor({g4p2})", "destroyActor({g4p3})",
                                          "destroyActor({g4p4})", "destroyActor({dummy})", "destroyActor({spare})",
                                          "destroyCar({car1})", "destroyCar({car2})", "wait(250)"});
  EXPECT_TRUE(host->world().texts().back().key == "!SENTI") << "delete-all shows no text";
}

// The menu steps the hour once a menu pass, round in both directions; closing it freezes time
// silently while the status texts are off, and frozen time is held at its fixed points of every
// pass and in every pass of an actor model menu.
TEST_F(StageTest, TimeOfDayMenuFreezesTimeSilentlyAndTheClockIsHeldEverywhere) {
  enterMainLoop();
  std::size_t from = mark();
  down(lumaset::chordOf<lumaset::runTimeOfDayMenu>(), {Key::pageDown});
  runUntilStage("showNumberText", from);
  up(lumaset::chordOf<lumaset::runTimeOfDayMenu>(), {Key::pageDown});
  holdUntil({Key::pageUp}, "showNumberText", 2);
  holdUntil({Key::back}, "wait(250)");
  expectStage(from, Lines{"wait(0)", "wait(0)", "wait(0)",  // PAGE DOWN is the second key test
                          "setClock(23, 0)", "showNumberText(\"NUMBER\", 23, 50, 2)", "wait(0)", "wait(0)",
                          "setClock(0, 0)", "showNumberText(\"NUMBER\", 0, 50, 2)", "wait(0)", "wait(0)",
                          "setClock(1, 0)", "showNumberText(\"NUMBER\", 1, 50, 2)", "wait(0)", "wait(0)", "wait(0)",
                          "setClock(1, 0)", "setClock(1, 0)", "lockWeather(0)", "wait(250)"});
  EXPECT_EQ(host->world().texts().back().key, "NUMBER");
  EXPECT_EQ(host->world().clockHours(), 1);

  // A pass in which nothing matches holds the clock after tests 5, 9, 15, 19 and 22, and in the
  // chord section right after its left SHIFT test.
  from = mark();
  runToLoopTop();
  expectStage(from, Lines{"wait(0)"} + reapplied(1) + zeroWaits(4) + reapplied(1) + zeroWaits(6) + reapplied(1) +
                        zeroWaits(4) + reapplied(1) + zeroWaits(3) + reapplied(1) + zeroWaits(2) + doorTests() +
                        reapplied(1) + Lines{"wait(250)"});

  // Group 1's menu holds it once a menu pass.
  from = mark();
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(1), "createActor");
  runUntilStage("lockWeather", from, 2);
  holdUntil({Key::back}, "wait(250)");
  const Lines menuPass = Lines{"wait(0)"} + reapplied(1) + zeroWaits(2);
  expectStage(from, Lines{"wait(0)", "destroyActor({g1p1})", besidePlayer()} + createsActor(1, "preview") +
                        Lines{"orderPlayer020F({preview}, {player})"} + menuPass + menuPass +
                        Lines{"discardActor({preview})", besidePlayer()} + createsActor(1, "g1p1") +
                        Lines{"orderPlayer020F({g1p1}, {player})", "wait(250)"});

  // DELETE+0 lifts the freeze; a pass holds nothing any more.
  from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::unfreezeTime>());
  runToLoopTop();
  expectStage(from, Lines{"setWeather(0)", "setClock(1, 0)", "wait(250)"} + kQuietPass);
}

// With the status texts on, the first closing of the menu says time is frozen; closing it again
// only sets the clock; DELETE+0 says it flows again, and does so even when time is not frozen.
TEST_F(StageTest, FreezeAndUnfreezeTextsWhileTheStatusTextsAreOn) {
  enterMainLoop();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  std::size_t from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::runTimeOfDayMenu>(), {Key::back});
  chordForOnePass(lumaset::chordOf<lumaset::runTimeOfDayMenu>(), {Key::back});
  chordForOnePass(lumaset::chordOf<lumaset::unfreezeTime>());
  chordForOnePass(lumaset::chordOf<lumaset::unfreezeTime>());
  const Lines closedAtOnce = zeroWaits(3) + Lines{"setClock(0, 0)"};
  expectStage(from, closedAtOnce + Lines{"setClock(0, 0)", "lockWeather(0)", "showMessage(\"!TMEFON\", 3000, 1)",
                                         "wait(250)"} +
                        closedAtOnce + Lines{"wait(250)"} +
                        Lines{"setWeather(0)", "setClock(0, 0)", "showMessage(\"!TMEFOF\", 3000, 1)", "wait(250)"} +
                        Lines{"setWeather(0)", "setClock(0, 0)", "showMessage(\"!TMEFOF\", 3000, 1)", "wait(250)"});
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "The sands of _TIME_ flow freely once again.");
}

}  // namespace
