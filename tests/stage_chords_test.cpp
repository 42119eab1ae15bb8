// The chord section: every key of the actor blocks and of the group-4 block, each modifier's own
// ped, the order of the blocks and their gate flags, the re-tests while a modifier finds no key
// of its block, "!WALKN" going on testing, left SHIFT+S going on at INSERT+1, and the chords
// without a modifier.
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// A pass with no global chord down, up to the chord section: the twenty zero waits and the 45
// door tests, none of which counts.
const Lines kToTheChords = zeroWaits(20) + doorTests();
const Lines kLoopTop{"wait(250)"};

const std::string kNeedDummy = "showMessage(\"!WALKN\", 3000, 1)";

struct KeyCase {
  Key key;
  Lines lines;  // what the chord does, before the pass ends at the loop top
};

class ChordTest : public StageTest {
 protected:
  // Holds the modifier with the key for one pass and checks the whole pass.
  void expectChord(std::initializer_list<Key> keys, const Lines& lines) {
    const std::size_t from = mark();
    chordForOnePass(keys);
    expectStage(from, kToTheChords + lines + kLoopTop);
  }
  // Holds the keys from a loop top until the section has waited `retests` times for a key of the
  // chosen block; the keys stay down.
  std::size_t holdWhileRetesting(std::initializer_list<Key> keys, std::size_t retests) {
    const std::size_t from = mark();
    down(keys);
    runUntilStage("wait(0)", from, 20 + retests);
    return from;
  }
  // Where the stage's zero waits since `from` that follow its last door test stand among the
  // host's commands: the section's re-tests.
  std::vector<std::size_t> retests(std::size_t from) const {
    std::vector<std::size_t> found;
    const auto& all = host->commands();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].thread != stageThread()) continue;
      const std::string line = renderLine(all[i]);
      if (line.rfind("isNearPoint00F5(", 0) == 0) found.clear();
      if (line == "wait(0)") found.push_back(i);
    }
    return found;
  }
  std::vector<std::uint32_t> retestTimes(std::size_t from) const {
    std::vector<std::uint32_t> times;
    for (std::size_t i : retests(from)) times.push_back(host->commands()[i].timeMs);
    return times;
  }
};

// Keys as the stage reads them, each down or up.
Lines keysRead(const std::vector<Key>& keys, const std::vector<Key>& down = {}) {
  Lines read;
  for (Key key : keys)
    read.push_back(std::string(lumaset::keyName(key)) +
                   (std::find(down.begin(), down.end(), key) != down.end() ? " down" : " up"));
  return read;
}

// Every key of block 1 (left SHIFT, group 1's ped), with the dummy and both cars there; S, which
// goes on at INSERT+1, has a test of its own.
TEST_F(ChordTest, EveryKeyOfTheLeftShiftBlock) {
  enterMainLoop();
  castGroup(1);
  placeDummy();
  chooseCar(1);
  chooseCar(2);
  const KeyCase cases[] = {
      {Key::q, {"performAction({g1p1}, 19, 2000)"}},
      {Key::w, {"performAction({g1p1}, 31, 2000)"}},
      {Key::e, {"performAction({g1p1}, 33, 2000)"}},
      {Key::r, {"performAction({g1p1}, 3, 2000)"}},
      {Key::t, {"performAction({g1p1}, 2, 2000)"}},
      {Key::y, {"performAction({g1p1}, 8, 2000)"}},
      {Key::u, {"performAction({g1p1}, 20, 2000)"}},
      {Key::i, {"performAction({g1p1}, 9, 2000)"}},
      {Key::o, {"performAction({g1p1}, 11, 2000)"}},
      {Key::p, {"performAction({g1p1}, 10, 2000)"}},
      {Key::a, {"performAction({g1p1}, 16, 2000)"}},
      {Key::d, {"performAction({g1p1}, 14, 2000)"}},
      {Key::f, {"performAction({g1p1}, 21, 2000)"}},
      {Key::g, {"performAction({g1p1}, 24, 2000)"}},
      {Key::h, {"performAction({g1p1}, 25, 2000)"}},
      {Key::j, {"performAction({g1p1}, 15, 2000)"}},
      {Key::k, {"performAction({g1p1}, 17, 2000)"}},
      {Key::l, {"performAction({g1p1}, 30, 2000)"}},
      {Key::z, {"orderPlayer01DF({g1p1}, {player})"}},
      {Key::x, {"orderPlayer01D2({g1p1}, {player})"}},
      {Key::c, {"getActorOffsetPosition({dummy}, 0, 0, 0)", "moveTo0211({g1p1}, 100, 200)"}},
      {Key::v, {"getActorOffsetPosition({dummy}, 0, 0, 0)", "moveTo0239({g1p1}, 100, 200)"}},
      {Key::b, {"order011C({g1p1})"}},
      {Key::n, {"orderCar01D5({g1p1}, {car1})"}},
      {Key::m, {"orderCar01D5({g1p1}, {car2})"}},
      {Key::comma, {"orderCar01D4({g1p1}, {car1})"}},
      {Key::period, {"orderCar01D4({g1p1}, {car2})"}},
      {Key::space, {"order03E2({g1p1})"}},
      {Key::back, {"orderPlayer020F({g1p1}, {player})"}},
      {Key::pageUp, {"performAction({g1p1}, 32, 1)"}},
      {Key::pageDown, {"performAction({g1p1}, 29, 1)"}},
      {Key::end, {"setting011A({g1p1}, 0)"}},
      {Key::f5, {"requestModel(258)", "loadRequestedModels()", "useModel052B({g1p1}, 1)"}},
      {Key::f6, {"requestModel(258)", "loadRequestedModels()", "useModel052B({g1p1}, 0)"}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(lumaset::keyName(c.key));
    expectChord({Key::leftShift, c.key}, c.lines);
  }
}

// Blocks 2 to 6 each make their own ped act; the first key of the table wins over a later one.
TEST_F(ChordTest, EachModifierMakesItsOwnPedAct) {
  enterMainLoop();
  castGroup(2);
  castGroup(3);
  const struct {
    Key modifier;
    const char* ped;
  } blocks[] = {{Key::leftControl, "g2p1"}, {Key::leftAlt, "g2p2"},    {Key::rightAlt, "g3p1"},
                {Key::rightControl, "g3p2"}, {Key::rightShift, "g3p3"}};
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.ped);
    expectChord({block.modifier, Key::w, Key::q}, {std::string("performAction({") + block.ped + "}, 19, 2000)"});
  }
}

TEST_F(ChordTest, EveryKeyOfTheTabBlockActsOnGroup4) {
  enterMainLoop();
  castGroup(4);
  auto each = [](const std::string& command, const std::string& rest) {
    Lines lines;
    for (int p = 1; p <= 4; ++p) lines.push_back(command + "({g4p" + std::to_string(p) + "}" + rest + ")");
    return lines;
  };
  Lines settingsOff, settingsOn;
  for (int p = 1; p <= 4; ++p) {
    const std::string ped = "{g4p" + std::to_string(p) + "}";
    settingsOff = settingsOff + Lines{"setting009C(" + ped + ", 0)", "setting0319(" + ped + ", 0)"};
    settingsOn = settingsOn + Lines{"setting009C(" + ped + ", 0)", "setting0319(" + ped + ", 1)"};
  }
  const KeyCase cases[] = {
      {Key::f4, {"orderActor03F9({g4p1}, {g4p2}, 20000)"}},
      {Key::f5, {"orderActor03F9({g4p2}, {g4p3}, 20000)"}},
      {Key::f6, {"orderActor03F9({g4p3}, {g4p4}, 20000)"}},
      {Key::f7, {"orderActor03F9({g4p4}, {g4p1}, 20000)"}},
      {Key::f8, each("orderPlayer020F", ", {player}")},
      {Key::f9, each("orderPlayer01D2", ", {player}")},
      {Key::f10, settingsOff},
      {Key::f11, settingsOn},
      {Key::f12, each("performAction", ", 19, 2000")},
      {Key::space, each("order011C", "")},
      {Key::pageUp, each("performAction", ", 32, 1")},
      {Key::pageDown, each("performAction", ", 29, 1")},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(lumaset::keyName(c.key));
    expectChord({Key::tab, c.key}, c.lines);
  }
}

// Left SHIFT+Q before group 1 is cast: block 1 is not chosen, nothing else is down, and the pass
// ends at the loop top with nothing done.
TEST_F(ChordTest, ABlockIsNotChosenWhileItsGroupIsNotCast) {
  enterMainLoop();
  castGroup(2);
  expectChord({Key::leftShift, Key::q}, {});
  expectChord({Key::leftControl, Key::q}, {"performAction({g2p1}, 19, 2000)"});
}

// M and period ask for car 2, N and comma for car 1: with car 1 alone, M and period count for
// nothing and the block tests again until N goes down.
TEST_F(ChordTest, TheCarRowsAskForTheirOwnCar) {
  enterMainLoop();
  castGroup(1);
  chooseCar(1);
  const std::size_t from = holdWhileRetesting({Key::leftShift, Key::m, Key::period}, 2);
  down({Key::n});
  runToLoopTop();
  up({Key::leftShift, Key::m, Key::period, Key::n});
  expectStage(from, kToTheChords + zeroWaits(2) + Lines{"orderCar01D5({g1p1}, {car1})"} + kLoopTop);
  expectChord({Key::leftShift, Key::period, Key::comma}, {"orderCar01D4({g1p1}, {car1})"});
}

TEST_F(ChordTest, LeftShiftComesBeforeLeftControl) {
  enterMainLoop();
  castGroup(1);
  castGroup(2);
  expectChord({Key::leftShift, Key::leftControl, Key::q}, {"performAction({g1p1}, 19, 2000)"});
}

// Left CONTROL+N while car 1 is not there: no row of block 2 counts, so the section waits 0 ms
// and tests again, once a host frame, until Q goes down and acts.
TEST_F(ChordTest, AModifierWithNoKeyOfItsBlockRetestsEveryFrameUntilAKeyChanges) {
  enterMainLoop();
  castGroup(2);
  const std::size_t from = holdWhileRetesting({Key::leftControl, Key::n}, 5);
  const std::vector<std::uint32_t> times = retestTimes(from);
  ASSERT_EQ(times.size(), 5u);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 20u) << "one frame apart";
  down({Key::q});
  runToLoopTop();
  up({Key::leftControl, Key::n, Key::q});
  expectStage(from, kToTheChords + zeroWaits(5) + Lines{"performAction({g2p1}, 19, 2000)"} + kLoopTop);
}

// With no dummy, C and V each show "!WALKN" and go on testing: twice in every run of the
// section, whatever the status texts say, until left SHIFT goes up.
TEST_F(ChordTest, CAndVWithoutTheDummyShowWalkNTwiceInOneRun) {
  enterMainLoop();
  castGroup(1);
  const std::size_t from = mark();
  holdUntil({Key::leftShift, Key::c, Key::v}, kNeedDummy, 4);
  runToLoopTop();
  expectStage(from, kToTheChords + Lines{kNeedDummy, kNeedDummy, "wait(0)", kNeedDummy, kNeedDummy, "wait(0)"} +
                        kLoopTop);
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}),
            "You need to CREATE the *DUMMY* actor first (use INSERT + C)");
}

// TAB+N gives group 2's peds their orders towards the two cars while group 4 is not cast;
// afterwards TAB chooses block 7, which has no N, and the chord is never reached.
TEST_F(ChordTest, TabNReachesGroup2OnlyWhileGroup4IsNotCast) {
  enterMainLoop();
  castGroup(2);
  expectChord({Key::tab, Key::n}, {"orderCar01D4({g2p1}, {car1})", "orderCar01D4({g2p2}, {car2})"});
  castGroup(4);
  const std::size_t from = holdWhileRetesting({Key::tab, Key::n}, 3);
  up({Key::tab, Key::n});
  runToLoopTop();
  expectStage(from, kToTheChords + zeroWaits(3) + kLoopTop);
}

// TAB+N comes after the actor blocks and before the car blocks, and the chords after those: with
// TAB, N, HOME, Q, C and 1 down (group 4 not cast, car 1 there), TAB+N sends group 2 towards the
// cars and the section goes on to HOME+Q, which drives car 1 and ends the pass before C+1.
TEST_F(ChordTest, TabNComesBetweenTheActorBlocksAndTheCarBlocks) {
  enterMainLoop();
  castGroup(2);
  chooseCar(1);
  expectChord({Key::tab, Key::n, Key::home, Key::q, Key::c, Key::digit1},
              {"orderCar01D4({g2p1}, {car1})", "orderCar01D4({g2p2}, {car2})", "setNormalDriving({car1})"});
}

// Deleting a group clears its own flag and no other: after DELETE+g, group g's block does nothing
// and every other group's still acts. Each group is cast again after its delete.
TEST_F(ChordTest, DeletingAGroupClearsItsOwnFlagOnly) {
  enterMainLoop();
  for (int g = 1; g <= 4; ++g) castGroup(g);
  const struct {
    Key modifier, key;
    Lines acts;  // while the group stands
  } blocks[] = {
      {Key::leftShift, Key::q, {"performAction({g1p1}, 19, 2000)"}},
      {Key::leftControl, Key::q, {"performAction({g2p1}, 19, 2000)"}},
      {Key::rightAlt, Key::q, {"performAction({g3p1}, 19, 2000)"}},
      {Key::tab, Key::f12,
       {"performAction({g4p1}, 19, 2000)", "performAction({g4p2}, 19, 2000)", "performAction({g4p3}, 19, 2000)",
        "performAction({g4p4}, 19, 2000)"}},
  };
  for (int g = 1; g <= 4; ++g) {
    SCOPED_TRACE("DELETE+" + std::to_string(g));
    chordForOnePass(lumaset::chordOf<lumaset::deleteActorGroup>(g));
    for (int h = 1; h <= 4; ++h) {
      SCOPED_TRACE("group " + std::to_string(h));
      const auto& block = blocks[h - 1];
      expectChord({block.modifier, block.key}, h == g ? Lines{} : block.acts);
    }
    castGroup(g);
  }
}

// END is a key of group 1 only: with left SHIFT it acts; with right SHIFT no row counts and the
// section re-tests, and block 9 (car 2 under END) is never reached: Q then acts for group 3's
// third ped, not for car 2.
TEST_F(ChordTest, EndActsUnderLeftShiftAndIsNoKeyOfTheOtherActorBlocks) {
  enterMainLoop();
  castGroup(1);
  castGroup(3);
  chooseCar(2);
  expectChord({Key::leftShift, Key::end}, {"setting011A({g1p1}, 0)"});
  const std::size_t from = holdWhileRetesting({Key::rightShift, Key::end}, 2);
  down({Key::q});
  runToLoopTop();
  up({Key::rightShift, Key::end, Key::q});
  expectStage(from, kToTheChords + zeroWaits(2) + Lines{"performAction({g3p3}, 19, 2000)"} + kLoopTop);
}

// A block reads the keys of its own rows only. A run of the section reads the modifiers in block
// order up to the chosen one, then the block's keys in row order, C and V twice (a row for a
// dummy that stands, one for a missing one): left SHIFT's rows end with END, F5 and F6, group 1's
// own; right SHIFT's rows end with PAGE DOWN, so an END held with it is not read at all.
TEST_F(ChordTest, ABlockReadsTheKeysOfItsOwnRowsOnly) {
  keyReads.wanted = true;
  enterMainLoop();
  castGroup(1);
  castGroup(3);
  using enum Key;
  const std::vector<Key> everyBlocksRows{q, w, e, r, t, y, u, i, o, p, a, s, d, f, g, h, j, k, l, z, x, c, c, v, v,
                                         b, n, m, comma, period, space, back, pageUp, pageDown};
  const std::vector<Key> group1Rows{end, f5, f6};
  const struct {
    std::vector<Key> held;
    Lines read;
  } runs[] = {
      {{leftShift}, keysRead({leftShift}, {leftShift}) + keysRead(everyBlocksRows) + keysRead(group1Rows)},
      {{rightShift, end},
       keysRead({leftShift, leftControl, leftAlt, rightAlt, rightControl, rightShift}, {rightShift}) +
           keysRead(everyBlocksRows)},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(lumaset::keyName(run.held[0]));
    const std::size_t from = mark();
    for (Key key : run.held) down({key});
    runUntilStage("wait(0)", from, 20 + 2);
    upAll();
    runToLoopTop();
    const std::vector<std::size_t> at = retests(from);
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(stageKeyReads(at[0], at[1]), run.read) << "one run of the section, between two re-tests";
  }
}

// Left SHIFT+S goes on at the INSERT+1 test with its own zero wait, without the loop top's wait;
// left CONTROL+S ends the pass like every other row.
TEST_F(ChordTest, LeftShiftSRepeatsWithoutTheLoopTopsWait) {
  enterMainLoop();
  castGroup(1);
  castGroup(2);
  std::size_t from = mark();
  holdUntil({Key::leftShift, Key::s}, "performAction04EB", 3);
  runToLoopTop();
  const std::string s1 = "performAction04EB({g1p1}, 1, 2000)";
  expectStage(from, kToTheChords + Lines{s1} + kToTheChords + Lines{s1} + kToTheChords + Lines{s1} + kToTheChords +
                        kLoopTop);

  from = mark();
  holdUntil({Key::leftControl, Key::s}, "performAction04EB", 2);
  const std::string s2 = "performAction04EB({g2p1}, 1, 2000)";
  expectStage(from, kToTheChords + Lines{s2} + kLoopTop + kToTheChords + Lines{s2} + kLoopTop);
}

// P+F6 waits 500 ms before the player's model use goes off; the pass then ends.
TEST_F(ChordTest, PF6SwitchesThePlayersModelUseOffAfterItsWait) {
  enterMainLoop();
  const std::size_t from = mark();
  chordForOnePass({Key::p, Key::f6});
  expectStage(from, kToTheChords + Lines{"wait(500)", "requestModel(258)", "loadRequestedModels()",
                                         "useModel052B({me}, 0)"} +
                        kLoopTop);
  const auto& all = host->commands();
  std::uint32_t waited = 0, used = 0;
  for (std::size_t i = from; i < all.size(); ++i) {
    if (all[i].thread != stageThread()) continue;
    const std::string line = renderLine(all[i]);
    if (line == "wait(500)") waited = all[i].timeMs;
    if (line.rfind("requestModel(258)", 0) == 0) used = all[i].timeMs;
  }
  EXPECT_GE(used - waited, 500u);
}

// Without a modifier, C+1, C+2, C+SPACE and P+F5 all act in one run of the section: the camera
// beside the player on each of group 2's peds, then back behind the player after a fade, then
// the player's model use on.
TEST_F(ChordTest, ChordsWithoutAModifierActTogetherInOneRun) {
  enterMainLoop();
  castGroup(2);
  const std::size_t from = mark();
  chordForOnePass({Key::c, Key::digit1, Key::digit2, Key::space, Key::p, Key::f5});
  const Lines actual = stageLines(from);
  // The fade out is waited for with a zero wait a poll; how many polls is the host's business.
  const auto fadeOut = std::find(actual.begin(), actual.end(), "fadeStart(1000, 0)");
  const auto restored = std::find(actual.begin(), actual.end(), "restoreCamera()");
  ASSERT_TRUE(fadeOut != actual.end() && restored != actual.end());
  const auto polls = static_cast<std::size_t>(std::count(fadeOut, restored, "wait(0)"));
  EXPECT_GT(polls, 0u);
  Lines fadeWait{"isFading()"};
  for (std::size_t i = 0; i < polls; ++i) fadeWait = fadeWait + Lines{"wait(0)", "isFading()"};
  const Lines camera1{besidePlayer(), "setCameraPosition(97, 200, 11, 0, 0, 0)", "pointCameraAtActor({g2p1}, 15, 2)"};
  const Lines camera2{besidePlayer(), "setCameraPosition(97, 200, 11, 0, 0, 0)", "pointCameraAtActor({g2p2}, 15, 2)"};
  expectStage(from, kToTheChords + camera1 + camera2 + Lines{"fadeSetup(0, 0, 0)", "fadeStart(1000, 0)"} + fadeWait +
                        Lines{"restoreCamera()", "cameraSetting0373()", "fadeSetup(0, 0, 0)", "fadeStart(1000, 1)",
                              "requestModel(258)", "loadRequestedModels()", "useModel052B({me}, 1)"} +
                        kLoopTop);
  EXPECT_TRUE(host->world().camera().followsPlayer);
}

}  // namespace
