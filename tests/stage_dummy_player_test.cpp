// The dummy actor (INSERT+C, DELETE+C) and the player model menu (INSERT+S).
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// The dummy at the point where the player stands, then its text; the pass goes on with the
// DELETE+C and DELETE+BACKSPACE tests, the door tests and the chord section, where C alone
// does nothing.
Lines dummyCreated(const std::string& at) {
  return Lines{"destroyActor({dummy})", "getPlayerOffsetPosition({me}, 0, 0, 0)", "requestSpecialModel(11, \"PLAYER3\")",
               "loadRequestedModels()"} +
         createsActor(119, "dummy", at) +
         Lines{"orderPlayer020F({dummy}, {player})", "showMessage(\"!WALKS\", 3000, 1)", "wait(0)", "wait(0)"} +
         doorTests() + Lines{"wait(250)"};
}

// One preview of the player model menu: the name loaded into special-model slot 1, the actor of
// model 109 beside the player, facing the player.
Lines playerPreview(const std::string& name) {
  return Lines{"requestSpecialModel(1, \"" + name + "\")", "loadRequestedModels()", besidePlayer()} +
         createsActor(109, "preview") + Lines{"orderPlayer020F({preview}, {player})"};
}

TEST_F(StageTest, InsertCTwiceLeavesOneDummyWhereThePlayerStoodLast) {
  enterMainLoop();
  const std::size_t from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::createDummyActor>());
  host->world().movePlayer({50.0f, 60.0f, 10.0f});
  chordForOnePass(lumaset::chordOf<lumaset::createDummyActor>());
  expectStage(from, zeroWaits(18) + dummyCreated("100, 200, 10") + zeroWaits(18) + dummyCreated("50, 60, 10"));
  const auto actors = host->world().actors();
  ASSERT_EQ(actors.size(), 1u);
  EXPECT_EQ(actors[0].model, 119);
  EXPECT_EQ(actors[0].specialName, "PLAYER3");
  EXPECT_FLOAT_EQ(actors[0].position.x, 50.0f);
  EXPECT_FLOAT_EQ(actors[0].position.y, 60.0f);
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "The *DUMMY* actor has been created!");

  chordForOnePass(lumaset::chordOf<lumaset::deleteDummyActor>());
  EXPECT_TRUE(host->world().actors().empty());
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "The *DUMMY* actor has been deleted!");
}

TEST_F(StageTest, PlayerModelMenuWrapsRoundItsNamesAndDressesThePlayer) {
  enterMainLoop();
  const std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::runPlayerModelMenu>(), {Key::pageDown}, "discardActor");
  holdUntil({Key::pageUp}, "discardActor");
  holdUntil({Key::back}, "wait(250)");
  expectStage(from, zeroWaits(17) + playerPreview("BGA") + zeroWaits(3) + Lines{"discardActor({preview})"} +
                        playerPreview("PLAY12") + zeroWaits(2) + Lines{"discardActor({preview})"} +
                        playerPreview("BGA") + zeroWaits(3) +
                        Lines{"discardActor({preview})", "fadeSetup(0, 0, 0)", "fadeStart(500, 0)", "wait(500)",
                              "requestPlayerModel({me}, \"BGA\")", "loadRequestedModels()", "applyPlayerModel({me})",
                              "fadeSetup(0, 0, 0)", "fadeStart(500, 1)", "wait(500)", "wait(250)"});
  EXPECT_EQ(host->world().player().model, "BGA");
  EXPECT_TRUE(host->world().actors().empty());
}

// Position 31 previews one name and dresses the player in another; every other position applies
// the name it previewed. The menu always opens on "BGA".
TEST_F(StageTest, PlayerModelMenuAtPositionThirtyOneAndFortyFour) {
  const struct {
    Key key;
    const char* previewed;
    const char* applied;
  } cases[] = {{Key::pageUp, "IGMERC2", "IGMERC3"}, {Key::pageDown, "PLAYER2", "PLAYER2"}};
  enterMainLoop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.applied);
    const std::size_t from = mark();
    holdUntil(lumaset::chordOf<lumaset::runPlayerModelMenu>(), "orderPlayer020F");
    holdUntil({c.key}, "discardActor", 30);
    holdUntil({Key::back}, "wait(250)");
    const Lines loaded = stageLinesStartingWith(from, "requestSpecialModel");
    ASSERT_EQ(loaded.size(), 31u);
    EXPECT_EQ(loaded.front(), "requestSpecialModel(1, \"BGA\")");
    EXPECT_EQ(loaded.back(), std::string("requestSpecialModel(1, \"") + c.previewed + "\")");
    EXPECT_EQ(stageLinesStartingWith(from, "requestPlayerModel"),
              Lines{std::string("requestPlayerModel(") + handle("me") + ", \"" + c.applied + "\")"});
    EXPECT_EQ(host->world().player().model, c.applied);
  }
}

}  // namespace
