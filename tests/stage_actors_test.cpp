// Actor groups and the actor model menu: casting and deleting groups, the ring of models with
// its edges, which key wins, the named models of each slot, and a BACKSPACE held on.
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// What the actor creations since `from` made: the model id of each, with the special model name
// the last load before it gave its slot ("109 PLAY12"); ordinary ids stand alone.
Lines creations(const Lines& lines) {
  Lines made;
  std::map<std::string, std::string> slotNames;  // special-model slot, name
  for (const std::string& line : lines) {
    if (line.rfind("requestSpecialModel(", 0) == 0) {
      const std::size_t comma = line.find(", ");
      slotNames[line.substr(20, comma - 20)] = line.substr(comma + 3, line.size() - comma - 5);
    }
    if (line.rfind("createActor(4, ", 0) != 0) continue;
    const std::string model = line.substr(15, line.find(',', 15) - 15);
    const int id = std::stoi(model);
    made.push_back(id > 108 ? model + " " + slotNames[std::to_string(id - 108)] : model);
  }
  return made;
}

Lines ordinary(std::initializer_list<int> ids) {
  Lines out;
  for (int id : ids) out.push_back(std::to_string(id));
  return out;
}

class ActorMenuTest : public StageTest {
 protected:
  // `steps` steps of the open menu with the keys held, one a menu pass.
  void step(std::initializer_list<Key> keys, std::size_t steps) { holdUntil(keys, "discardActor", steps); }
  void confirm() { holdUntil({Key::back}, "orderPlayer020F"); }
  // Opens group g's menu for its first ped.
  void open(int group) { holdUntil(lumaset::chordOf<lumaset::createActorGroup>(group), "orderPlayer020F"); }
};

TEST_F(ActorMenuTest, CastingGroup1StepsOnceAndConfirmsWithItsText) {
  enterMainLoop();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  const std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(1), {Key::pageUp}, "discardActor");
  holdUntil({Key::back}, "wait(250)");
  expectStage(from, Lines{"wait(0)", "destroyActor({g1p1})", besidePlayer()} + createsActor(1, "preview") +
                        Lines{"orderPlayer020F({preview}, {player})", "wait(0)", "wait(0)", "discardActor({preview})",
                              besidePlayer()} +
                        createsActor(2, "preview") +
                        Lines{"orderPlayer020F({preview}, {player})", "wait(0)", "wait(0)", "wait(0)",
                              "discardActor({preview})", besidePlayer()} +
                        createsActor(2, "g1p1") +
                        Lines{"orderPlayer020F({g1p1}, {player})", "showMessage(\"!GP1PD1\", 3000, 1)", "wait(250)"});
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "*Group 1, Ped 1* created!");
  ASSERT_EQ(host->world().actors().size(), 1u);
  EXPECT_EQ(host->world().actors()[0].model, 2);
}

// Ids 7 and 8 are never shown; PAGE UP wins over PAGE DOWN and BACKSPACE, PAGE DOWN over
// BACKSPACE; the next menu opens on the id confirmed.
TEST_F(ActorMenuTest, OrdinaryRingSkipsSevenAndEightAndKeysHaveTheirPriority) {
  enterMainLoop();
  const std::size_t from = mark();
  open(1);
  step({Key::pageUp}, 6);
  step({Key::pageDown}, 1);
  step({Key::pageUp, Key::pageDown, Key::back}, 1);
  step({Key::pageDown, Key::back}, 1);
  confirm();
  open(1);
  confirm();
  EXPECT_EQ(creations(stageLines(from)), ordinary({1, 2, 3, 4, 5, 6, 9, 6, 9, 6, 6, 6, 6}));
}

// From id 1 down to "PLAY12" and back up to 1; down through the named part to "BGA" and on to
// 106, which stays at the ordinary end; up from 106 into "BGA" again, confirmed as the slot's
// special model without loading its name again.
TEST_F(ActorMenuTest, RingEdgesBetweenTheOrdinaryAndTheNamedPart) {
  enterMainLoop();
  const std::size_t from = mark();
  open(2);
  step({Key::pageDown}, 1);
  step({Key::pageUp}, 1);
  step({Key::pageDown}, 1 + 72 + 1);
  step({Key::pageUp}, 1);
  nameLatest("preview", "createActor");
  const std::size_t confirmation = mark();
  confirm();
  const Lines made = creations(stageLines(from));
  ASSERT_EQ(made.size(), 1u + 1 + 1 + 1 + 72 + 1 + 1 + 1 + 1);  // and ped 2's first preview
  EXPECT_EQ(Lines(made.begin(), made.begin() + 6),
            (Lines{"1", "110 PLAY12", "1", "110 PLAY12", "110 PLAY11", "110 PLAY10"}));
  EXPECT_EQ(made[6], "110 JZGIRLA");
  EXPECT_EQ(Lines(made.end() - 6, made.end()), (Lines{"110 BGB", "110 BGA", "106", "110 BGA", "110 BGA", "1"}));
  // The second ped's menu opens at once, on id 1: the named part was entered upwards from 106.
  expectStage(confirmation, Lines{"wait(0)", "wait(0)", "discardActor({preview})", besidePlayer()} +
                                createsActor(110, "g2p1") +
                                Lines{"orderPlayer020F({g2p1}, {player})", besidePlayer()} + createsActor(1, "preview") +
                                Lines{"orderPlayer020F({preview}, {player})", "wait(0)"});
}

// Each of the ten slots loads its named models into a special-model slot of its own and has its
// own name at position 31: confirming there creates 108 + slot with that name. Every ped of
// every group is walked to position 31 and confirmed there.
TEST_F(ActorMenuTest, PositionThirtyOneLoadsEachSlotsVariant) {
  enterMainLoop();
  // Entering the named part downwards from 1 leaves the id at 106, upwards from 106 at 1, so the
  // walks to position 31 go down and up by turns.
  bool fromOne = true;
  auto walkTo31 = [&] {
    if (fromOne) step({Key::pageDown}, 1 + 42);  // 1, then 73 down to 31
    else step({Key::pageUp}, 1 + 30);            // 106, then 1 up to 31
    fromOne = !fromOne;
    confirm();
  };
  const std::size_t from = mark();
  for (int g = 1; g <= 4; ++g) {
    open(g);
    for (int ped = 1; ped <= g; ++ped) walkTo31();
    runToLoopTop();
  }

  // Every confirmation at position 31, by slot, with the previews just before it.
  const Lines made = creations(stageLines(from));
  Lines confirmed;
  for (std::size_t i = 1; i < made.size(); ++i)
    if (made[i] == made[i - 1] && made[i].find(' ') != std::string::npos) confirmed.push_back(made[i]);
  EXPECT_EQ(confirmed, (Lines{"109 IGMERC2", "110 IGMERC2", "111 IGMERC2", "112 IGMERC2", "113 IGMERC2", "114 IGMERC3",
                              "115 IGMERD1", "116 IGMERD2", "117 IGMERD3", "118 IGMERD4"}));
  EXPECT_EQ(host->world().actors().size(), 1u + 2 + 3 + 4);
}

// A BACKSPACE still held confirms the next ped as soon as its first preview stands; a chord still
// held at the loop top casts the group afresh, destroying the actors just cast.
TEST_F(ActorMenuTest, HeldBackspaceConfirmsEachPedAtOnceAndAHeldChordRecasts) {
  enterMainLoop();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  const std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(2), {Key::back}, "wait(250)", 2);
  auto cast = [] {
    return zeroWaits(3) + Lines{"destroyActor({g2p1})", "destroyActor({g2p2})", besidePlayer()} +
           createsActor(1, "preview") + Lines{"orderPlayer020F({preview}, {player})"} + zeroWaits(3) +
           Lines{"discardActor({preview})", besidePlayer()} + createsActor(1, "g2p1") +
           Lines{"orderPlayer020F({g2p1}, {player})", "showMessage(\"!GP2PD1\", 3000, 1)", besidePlayer()} +
           createsActor(1, "preview") + Lines{"orderPlayer020F({preview}, {player})"} + zeroWaits(3) +
           Lines{"discardActor({preview})", besidePlayer()} + createsActor(1, "g2p2") +
           Lines{"orderPlayer020F({g2p2}, {player})", "showMessage(\"!GP2PD2\", 3000, 1)", "wait(250)"};
  };
  // The second cast destroys the actors of the first by their handles, bound anew as it goes.
  expectStage(from, cast() + cast());
  EXPECT_EQ(host->world().actors().size(), 2u);
}

TEST_F(ActorMenuTest, DeletingAGroupLeavesTheOthersStanding) {
  enterMainLoop();
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(1), {Key::back}, "orderPlayer020F", 2);
  upAll();
  runToLoopTop();
  ASSERT_EQ(host->world().actors().size(), 1u);
  const std::int32_t group1 = host->world().actors()[0].handle;
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(2), {Key::back}, "orderPlayer020F", 4);
  upAll();
  runToLoopTop();
  const auto cast = host->world().actors();
  ASSERT_EQ(cast.size(), 3u);
  names["g2p1"] = std::to_string(cast[1].handle);
  names["g2p2"] = std::to_string(cast[2].handle);
  const std::size_t from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::deleteActorGroup>(2));
  expectStage(from, zeroWaits(4) + Lines{"destroyActor({g2p1})", "destroyActor({g2p2})", "wait(250)"});
  ASSERT_EQ(host->world().actors().size(), 1u);
  EXPECT_EQ(host->world().actors()[0].handle, group1);
}

}  // namespace
