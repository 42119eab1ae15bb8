// The building entrances: every door's way in and out, written from the door list step by step,
// each pass issuing the spot tests up to the first that counts and none after it; the mall
// doors' one spot both ways and a mall left by another door; door 18's two exits; door 3 with
// neither title nor interior; door 4's actors placed and discarded (again on a second way out by
// door 4), or left standing; an entrance spot while inside.
#include "stage_fixture.h"

namespace {

using namespace stage_testing;
using substitute::Vec3;

// One door: the interior it leads to, a point in its entrance spot and one in each exit spot,
// the titles (nullptr: none) and the door's own steps each way, in the stage's words.
struct DoorCase {
  int door;
  int interior;  // the area the way in selects; door 3 leaves it as it is
  Vec3 entrance;
  std::vector<Vec3> exits;
  const char* entryTitle;
  Lines entrySteps;
  const char* exitTitle;
  Lines exitSteps;
};

// The five actors door 4 places inside, named in1 to in5.
Lines interiorActorsPlaced() {
  struct Placed {
    int model;
    const char* at;
  };
  const Placed placed[] = {{6, "474, -72.14, 9.5"},
                           {61, "473.2, -70.9, 9.5"},
                           {93, "472.4, -69.65, 9.5"},
                           {4, "471.6, -68.4, 9.5"},
                           {1, "470.8, -67.15, 9.5"}};
  Lines lines;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "in" + std::to_string(i + 1);
    lines = lines + modelWait(placed[i].model) +
            Lines{"createActor(4, " + std::to_string(placed[i].model) + ", " + placed[i].at + ", {+" + name + "})",
                  "setActorHeading({" + name + "}, 310)", "setting0243({" + name + "}, 11)",
                  "performAction({" + name + "}, 32, 999999)"};
  }
  return lines;
}

Lines interiorActorsDiscarded() {
  return {"discardActor({in1})", "discardActor({in2})", "discardActor({in3})", "discardActor({in4})",
          "discardActor({in5})"};
}

// clang-format off
const std::vector<DoorCase>& doorCases() {
  static const std::vector<DoorCase> cases = {
      {1, 12, {396.65f, -472.65f, 12.0f}, {{397.05f, -471.1f, 12.75f}},
       "POL_HQ",
       {"selectArea(12)", "zoneSetting015C(\"STREET2\", 1, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000)",
        "zoneSetting015C(\"STREET2\", 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000)",
        "boxSetting022A(354.9, -483.1, 21, 406, -490, 0)", "boxSetting022A(376.66, -453.85, -10, 328.91, -504.02, 30)",
        "setting0395(1, 400, -486.5, 10, 5)", "setting03AD(0)", "prepareArea(393.8, -475.8, 11.4)",
        "setPosition({player}, 393.8, -475.8, 11.4)", "setPlayerHeading({player}, 137)", "setting04F9(5, 0)"},
       "BEACH2",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 399.38, -468.6, 10.7, 1)", "setting03AD(1)",
        "zoneSetting015C(\"STREET2\", 1, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20)",
        "zoneSetting015C(\"STREET2\", 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10)",
        "boxSetting022B(354.9, -483.1, 21, 406, -490, 0)", "boxSetting022B(376.66, -453.85, -10, 328.91, -504.02, 30)",
        "prepareArea(399.38, -467.6, 10.7)", "setPosition({player}, 399.38, -468.6, 10.7)",
        "setPlayerHeading({player}, 330)"}},
      {2, 1, {225.5f, -1277.35f, 12.5f}, {{231.25f, -1277.35f, 13.5f}},
       "HOTEL",
       {"selectArea(1)", "setting03AD(0)", "prepareArea(225, -1277.3, 12)", "setPosition({player}, 225, -1277.3, 11.5)",
        "setPlayerHeading({player}, 80)", "setting04F9(3, 0)"},
       "BEACH1",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 233.5, -1278.45, 11, 1)", "setting03AD(1)",
        "prepareArea(233.5, -1278.45, 11)", "setPosition({player}, 233.5, -1278.45, 11)",
        "setPlayerHeading({player}, 270)"}},
      {3, 0, {-830.9f, 1312.4f, 10.5f}, {{-811.7f, 1354.2f, 66.4f}},
       nullptr,
       {"setPosition({player}, -815, 1353.9, 65.4)", "setPlayerHeading({player}, 87.2)", "command03C8()"},
       nullptr,
       {"setPosition({player}, -829.6, 1308.8, 10.5)", "setPlayerHeading({player}, 200)", "command03C8()"}},
      {4, 17, {491.0f, -77.7f, 10.4f}, {{488.6f, -75.4f, 10.4f}},
       "MALIBU",
       Lines{"selectArea(17)", "boxSetting022A(468, -77, 0, 490, -54, 30)", "setting0395(1, 491, -77.7, 10.4, 1)",
             "setting03AD(0)"} + interiorActorsPlaced() +
           Lines{"prepareArea(484.2, -72.5, 9.5)", "setPosition({player}, 484.2, -72.5, 9.5)",
                 "setPlayerHeading({player}, 60)", "setting04F9(1, 0)"},
       "BEACH3",
       Lines{"setting04FA(0)", "selectArea(0)", "setting0395(0, 493.1, -82.4, 10.8, 1)", "setting03AD(1)"} +
           interiorActorsDiscarded() +
           Lines{"boxSetting022B(468, -77, 0, 490, -54, 30)", "prepareArea(493.1, -82.4, 10.8)",
                 "setPosition({player}, 493.1, -82.4, 9.8)", "setPlayerHeading({player}, 220)"}},
      {5, 3, {-896.5f, -341.0f, 13.4f}, {{-900.0f, -340.9f, 13.4f}},
       "BANKINT",
       {"selectArea(3)", "boxSetting022A(-918.5, -355, 5, -898, -328, 16)", "setting03AD(0)",
        "prepareArea(-903, -341, 13.4)", "setPosition({player}, -903, -341, 12.5)", "setPlayerHeading({player}, 90)",
        "setting04F9(4, 0)"},
       "HAVANA",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -893, -341, 13.5, 1)", "setting03AD(1)",
        "boxSetting022B(-956, -355, 5, -898, -328, 25)", "prepareArea(-893, -341, 13.5)",
        "setPosition({player}, -893, -341, 12)", "setPlayerHeading({player}, 270)", "command03C8()"}},
      {6, 5, {95.3f, -1468.3f, 9.5f}, {{92.23f, -1463.1f, 9.5f}},
       "STRIP",
       {"selectArea(5)", "setting03AD(0)", "prepareArea(91.2, -1460.9, 10.6)",
        "setPosition({player}, 91.2, -1460.9, 10)",
        "setPlayerHeading({player}, 40)", "setting04F9(2, 0)"},
       "BEACH1",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 97.7, -1472.2, 10.5, 1)", "setting03AD(1)",
        "prepareArea(97.7, -1472.2, 10.5)", "setPosition({player}, 97.7, -1472.2, 9.7)",
        "setPlayerHeading({player}, 280)", "command03C8()"}},
      {7, 7, {-1170.0f, -609.0f, 11.0f}, {{-1170.0f, -606.5f, 11.0f}},
       "UMBERTO",
       {"selectArea(7)", "setting03AD(0)", "setting0395(0, -1170, -611, 11, 1)", "prepareArea(-1170, -611, 11)",
        "setPosition({player}, -1170, -611.5, 11)", "setPlayerHeading({player}, 180)"},
       "HAVANA",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -1170, -605, 11, 1)", "setting03AD(1)",
        "prepareArea(-1170, -605, 11)", "setPosition({player}, -1170, -605, 11)", "setPlayerHeading({player}, 0)",
        "command03C8()"}},
      {8, 2, {-378.5f, -556.5f, 21.5f}, {{-378.5f, -552.5f, 21.5f}},
       "TMANS",
       {"selectArea(2)", "boxSetting022A(-414, -597, 12, -332, -555, 30)", "setting03AD(0)",
        "prepareArea(-378.5, -560.03, 19)", "setPosition({player}, -378.5, -560, 19)", "setting04F9(8, 0)"},
       "STARI",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -377.06, -545.43, 17, 1)", "setting03AD(1)",
        "boxSetting022B(-414, -597, 12, -332, -555, 30)", "prepareArea(-377.06, -545.43, 17)",
        "setPosition({player}, -377.06, -545.43, 16)", "setPlayerHeading({player}, 345)"}},
      {9, 2, {-335.8f, -573.8f, 36.0f}, {{-330.1f, -578.9f, 34.5f}},
       "TMANS",
       {"selectArea(2)", "boxSetting022A(-414, -597, 12, -332, -555, 30)", "setting03AD(0)",
        "prepareArea(-329.24, -582.5, 34.5)", "setPosition({player}, -329.24, -582.5, 34.5)",
        "setPlayerHeading({player}, 270)", "setting04F9(8, 0)"},
       "STARI",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -343.3, -572.8, 36, 1)", "setting03AD(1)",
        "boxSetting022B(-414, -597, 12, -332, -555, 30)", "prepareArea(-343.3, -572.8, 36)",
        "setPosition({player}, -341.738, -573.984, 35.305)", "setPlayerHeading({player}, 90)"}},
      {10, 2, {-354.0f, -580.6f, 11.0f}, {{-346.3f, -578.8f, 10.6f}},
       "TMANS",
       {"selectArea(2)", "boxSetting022A(-414, -597, 12, -332, -555, 30)", "setting03AD(0)",
        "prepareArea(-338.5, -578.8, 10.6)", "setPosition({player}, -338.5, -578.8, 10.6)", "setting04F9(8, 0)"},
       "STARI",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -354, -586, 10.6, 1)", "setting03AD(1)",
        "boxSetting022B(-414, -597, 12, -332, -555, 30)", "prepareArea(-354, -586, 10.6)",
        "setPosition({player}, -354, -586, 10.6)", "setPlayerHeading({player}, 180)"}},
      {11, 4, {448.8f, 999.9f, 18.4f}, {{448.8f, 999.9f, 18.4f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(448.3, 1030, 18)", "setPosition({player}, 448.3, 1006, 18)", "setPlayerHeading({player}, 0)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 449.7, 992.2, 17, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(449.7, 992.2, 17)",
        "setPosition({player}, 449.7, 992.2, 17)", "setPlayerHeading({player}, 180)"}},
      {12, 4, {380.1f, 999.0f, 19.4f}, {{380.1f, 999.0f, 19.4f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(380, 1026.4, 18.2)", "setPosition({player}, 380, 1006.4, 18.2)", "setPlayerHeading({player}, 0)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 379.3, 991.4, 17.2, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(379.3, 991.4, 17.2)",
        "setPosition({player}, 379.3, 991.4, 17)", "setPlayerHeading({player}, 180)"}},
      {13, 4, {353.3f, 1124.5f, 19.4f}, {{353.3f, 1124.5f, 19.4f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(390, 1124.4, 17.5)", "setPosition({player}, 363, 1124.4, 17.5)",
        "setPlayerHeading({player}, 270)", "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 344.5, 1123.5, 17, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(344.5, 1123.5, 17)",
        "setPosition({player}, 344.5, 1123.5, 17)", "setPlayerHeading({player}, 90)"}},
      {14, 4, {367.8f, 1210.3f, 26.0f}, {{367.8f, 1210.3f, 26.0f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(395, 1212, 24.4)", "setPosition({player}, 372, 1210, 24.4)", "setPlayerHeading({player}, 270)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 366, 1210, 24, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(343, 1210, 24)",
        "setPosition({player}, 364, 1210, 24)", "setPlayerHeading({player}, 90)"}},
      {15, 4, {380.6f, 1253.5f, 17.5f}, {{380.6f, 1253.5f, 17.5f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(385, 1230.7, 18)", "setPosition({player}, 380, 1246.7, 18)", "setPlayerHeading({player}, 180)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 378, 1263.6, 16.5, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(378, 1263.6, 16.5)",
        "setPosition({player}, 378, 1263.6, 16.5)", "setPlayerHeading({player}, 0)"}},
      {16, 4, {448.0f, 1253.0f, 19.2f}, {{448.0f, 1253.0f, 19.2f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(448.5, 1230, 18)", "setPosition({player}, 448.5, 1245, 18)", "setPlayerHeading({player}, 180)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 449, 1263, 16.5, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(449, 1263, 16.5)",
        "setPosition({player}, 449, 1263, 16.5)", "setPlayerHeading({player}, 0)"}},
      {17, 4, {474.5f, 1124.0f, 19.3f}, {{474.5f, 1124.0f, 19.3f}},
       "MALL1",
       {"selectArea(4)", "boxSetting022A(474, 1250, 17, 356, 1003, 32)", "setting03AD(0)",
        "prepareArea(444.4, 1123.7, 17)", "setPosition({player}, 467.4, 1123.7, 17)", "setPlayerHeading({player}, 90)",
        "setting04F9(6, 0)"},
       "BEACH3",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 482, 1124.5, 15.3, 1)", "setting03AD(1)",
        "boxSetting022B(474, 1250, 17, 356, 1003, 32)", "prepareArea(482, 1124.5, 15.3)",
        "setPosition({player}, 482, 1124.5, 15.3)", "setPlayerHeading({player}, 0)"}},
      {18, 8, {-893.97f, 1054.52f, 15.67f}, {{-901.6f, 1061.25f, 11.09f}, {-947.94f, 1083.76f, 11.09f}},
       "!CONCER",
       {"selectArea(8)", "setting03AD(0)", "setting0395(0, -928.915, 1056.264, 12.28, 1)",
        "prepareArea(-928.915, 1056.264, 12.28)", "setPosition({player}, -924.115, 1054.524, 12.28)",
        "setPlayerHeading({player}, 180)", "setting04F9(12, 0)"},
       "DTOWN",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -890.85, 1055.11, 15.67, 1)", "setting03AD(1)",
        "prepareArea(-890.85, 1055.11, 15.67)", "setPosition({player}, -890.85, 1055.11, 15.67)",
        "setPlayerHeading({player}, 0)", "command03C8()"}},
      {19, 11, {26.5f, -1328.47f, 13.0f}, {{26.73f, -1329.8f, 13.0f}},
       "SCARF",
       {"selectArea(11)", "setting03AD(0)", "prepareArea(27.19, -1327, 12)", "setPosition({player}, 27.19, -1327, 12)",
        "setPlayerHeading({player}, 23)", "setting04F9(3, 0)"},
       "BEACH1",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, 27.33, -1331.1, 11.8, 1)", "setting03AD(1)",
        "prepareArea(27.33, -1331.1, 11.8)", "setPosition({player}, 27.33, -1331.1, 11.8)",
        "setPlayerHeading({player}, 160)", "command03C8()"}},
      {20, 11, {-597.46f, 652.02f, 11.26f}, {{-597.26f, 650.8f, 11.68f}},
       "!BAR",
       {"selectArea(11)", "setting03AD(0)", "prepareArea(-596.92, 648.11, 11.68)",
        "setting0395(1, -596.92, 648.11, 11.68, 1)", "setPosition({player}, -596.92, 648.11, 11.68)",
        "setPlayerHeading({player}, 0)", "setting04F9(15, 0)"},
       "DTOWN",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -597.7, 654.54, 11.07, 1)", "setting03AD(1)",
        "prepareArea(-597.7, 654.54, 11.07)", "setPosition({player}, -597.7, 654.54, 11.07)",
        "setPlayerHeading({player}, 0)", "command03C8()"}},
      {21, 10, {-667.85f, 1211.9f, 11.0f}, {{-667.85f, 1217.8f, 11.0f}},
       "RANGE",
       {"selectArea(10)", "setting03AD(0)", "prepareArea(-667.8, 1221, 11)",
        "setPosition({player}, -667.8, 1221, 10.3)",
        "setPlayerHeading({player}, 0)", "setting04F9(7, 0)"},
       "DTOWN",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -667.8, 1210, 11, 1)", "setting03AD(1)",
        "prepareArea(-667.8, 1210, 11)", "setPosition({player}, -667.8, 1210, 10.3)",
        "setPlayerHeading({player}, 140)", "command03C8()"}},
      {22, 12, {-962.73f, 146.11f, 9.4f}, {{-962.57f, 146.97f, 9.4f}},
       "!AUNTI",
       {"selectArea(12)", "setting03AD(0)", "prepareArea(-962.72, 149.11, 9.4)",
        "setPosition({player}, -962.72, 149.11, 9.4)", "setPlayerHeading({player}, 0)", "setting04F9(13, 0)"},
       "HAITI",
       {"setting04FA(0)", "selectArea(0)", "setting0395(0, -962.6, 143.28, 11, 1)", "setting03AD(1)",
        "prepareArea(-962.6, 143.28, 9.24)", "setPosition({player}, -962.6, 143.28, 9.24)",
        "setPlayerHeading({player}, 0)", "command03C8()"}},
  };
  return cases;
}
// clang-format on

const DoorCase& doorCase(int door) { return doorCases()[static_cast<std::size_t>(door - 1)]; }

// A way through a door: the title, the controls locked, the fade out waited for (the host's fade
// of 500 ms ends within one wait), the door's steps, the fade in and the controls free again.
Lines passage(const char* title, const Lines& steps) {
  Lines lines;
  if (title != nullptr) lines.push_back(std::string("showTitleText(\"") + title + "\", 3000, 2)");
  lines = lines + Lines{"lockControls({player}, 0)", "fadeSetup(0, 0, 0)", "fadeStart(500, 0)", "isFading()",
                        "wait(500)", "isFading()"};
  return lines + steps + Lines{"fadeSetup(0, 0, 0)", "fadeStart(500, 1)", "lockControls({player}, 1)"};
}

// Where a door's spot tests stand among the 45, from 0: each door's entrance test, then its exit
// tests; door 18 has two exits, so the tests of the doors after it stand one further on.
std::size_t entranceTest(int door) { return 2 * static_cast<std::size_t>(door - 1) + (door > 18 ? 1 : 0); }
std::size_t exitTest(int door, std::size_t exit) { return entranceTest(door) + 1 + exit; }

// A pass whose door tests end at the one at `counting` (from 0), the first that counts: the
// twenty zero waits of a pass with no key down, then that test and every test before it.
Lines upToTheSpotTest(std::size_t counting) {
  Lines tests = doorTests();
  tests.resize(counting + 1);
  return zeroWaits(20) + tests;
}
// A pass in which nothing happens: all 45 door tests find nothing and the chord section no key.
Lines quietPass() { return zeroWaits(20) + doorTests() + Lines{"wait(250)"}; }

class DoorTest : public StageTest {
 protected:
  // At the loop top, the player steps to the point; the lines of the pass that follows.
  void expectPass(Vec3 at, const Lines& expected) {
    const std::size_t from = mark();
    host->world().movePlayer(at);
    runToLoopTop();
    expectStage(from, expected);
  }
  void enter(int door) { expectPass(doorCase(door).entrance, enteringBy(door)); }
  // Out through exit spot `exit` (from 0) of the door, whose exit test is the first that counts.
  void leaveAt(int door, std::size_t exit) {
    const DoorCase& c = doorCase(door);
    expectPass(c.exits[exit], upToTheSpotTest(exitTest(door, exit)) + passage(c.exitTitle, c.exitSteps) +
                                  Lines{"wait(250)"});
  }
  static Lines enteringBy(int door) {
    const DoorCase& c = doorCase(door);
    return upToTheSpotTest(entranceTest(door)) + passage(c.entryTitle, c.entrySteps) + Lines{"wait(250)"};
  }
  // The pass after a way through: the player stands where the door put them, in no armed spot.
  void expectQuietPassWhereTheDoorLeftThePlayer() {
    const std::size_t from = mark();
    runToLoopTop();
    expectStage(from, quietPass());
  }
};

class EveryDoor : public DoorTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryDoor, TakesThePlayerInAndOutByItsSteps) {
  const DoorCase& c = doorCase(GetParam());
  ASSERT_EQ(c.door, GetParam());
  enterMainLoop();
  for (std::size_t exit = 0; exit < c.exits.size(); ++exit) {
    SCOPED_TRACE("exit spot " + std::to_string(exit + 1));
    enter(c.door);
    EXPECT_EQ(host->world().player().area, c.interior);
    EXPECT_FALSE(host->world().player().controlsLocked);
    expectQuietPassWhereTheDoorLeftThePlayer();
    leaveAt(c.door, exit);
    EXPECT_EQ(host->world().player().area, 0);
    expectQuietPassWhereTheDoorLeftThePlayer();
  }
}

// All seven mall doors lead into one interior: in by one, out by another's spot, with that
// door's exit steps.
TEST_F(DoorTest, TheMallEnteredByOneDoorIsLeftByAnother) {
  enterMainLoop();
  enter(11);
  leaveAt(15, 0);
  EXPECT_EQ(host->world().player().area, 0);
}

// While inside, an entrance spot is not armed; any exit spot is, whichever door the player came
// in by.
TEST_F(DoorTest, InsideOnlyExitSpotsCountWhicheverDoorLedIn) {
  enterMainLoop();
  enter(1);
  expectPass(doorCase(2).entrance, quietPass());
  leaveAt(2, 0);
  expectPass(doorCase(2).exits[0], quietPass());
}

// Door 4's actors stay when the player leaves by another door, and a new five stand there after
// the next way in, of which only the new five are discarded on the way out by door 4.
TEST_F(DoorTest, Door4sActorsStayWhenThePlayerLeavesByAnotherDoor) {
  enterMainLoop();
  enter(4);
  const auto firstFive = host->world().actors();
  ASSERT_EQ(firstFive.size(), 5u);
  leaveAt(5, 0);
  EXPECT_EQ(host->world().actors().size(), 5u);
  enter(4);
  EXPECT_EQ(host->world().actors().size(), 10u);
  leaveAt(4, 0);
  const auto standing = host->world().actors();
  ASSERT_EQ(standing.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(standing[i].handle, firstFive[i].handle);
}

// Door 4's way out discards the five its last way in placed, each time: after door 4's own way
// out, the same five once more (gone actors, of which the world warns). Only while
// no way in by door 4 has placed any does it discard none.
TEST_F(DoorTest, Door4sWayOutDiscardsTheFiveItsLastWayInPlacedEachTime) {
  enterMainLoop();
  const std::size_t commandsBefore = host->commands().size();
  const DoorCase& door4 = doorCase(4);
  const Lines quietWayOut = upToTheSpotTest(exitTest(4, 0)) + passage(door4.exitTitle, Lines{"setting04FA(0)", "selectArea(0)",
                                                    "setting0395(0, 493.1, -82.4, 10.8, 1)", "setting03AD(1)",
                                                    "boxSetting022B(468, -77, 0, 490, -54, 30)",
                                                    "prepareArea(493.1, -82.4, 10.8)",
                                                    "setPosition({player}, 493.1, -82.4, 9.8)",
                                                    "setPlayerHeading({player}, 220)"}) +
                            Lines{"wait(250)"};
  const Lines wayOutWithDiscards = upToTheSpotTest(exitTest(4, 0)) + passage(door4.exitTitle, door4.exitSteps) +
                                   Lines{"wait(250)"};
  enter(5);
  expectPass(door4.exits[0], quietWayOut);
  enter(4);
  leaveAt(4, 0);
  enter(5);
  expectPass(door4.exits[0], wayOutWithDiscards);
  EXPECT_TRUE(host->world().actors().empty());
  // The stage's deletes of what is already gone are notes, not warnings.
  std::vector<std::string> notes;
  for (std::size_t i = commandsBefore; i < host->commands().size(); ++i)
    for (const std::string& note : host->commands()[i].notes) notes.push_back(note);
  ASSERT_EQ(notes.size(), 5u) << "one note for each discard of a gone actor";
  for (const std::string& note : notes) EXPECT_NE(note.find("is gone (discarded)"), std::string::npos) << note;
}

// The spot tests stop at the first that counts: in door 2's entrance spot, a pass issues door 1's
// two tests and door 2's entrance test, then door 2's way in, and no further spot test.
TEST_F(DoorTest, APassIssuesNoSpotTestAfterTheFirstThatCounts) {
  enterMainLoop();
  const std::size_t from = mark();
  host->world().movePlayer(doorCase(2).entrance);
  runToLoopTop();
  expectStage(from, zeroWaits(20) +
                        Lines{"isInArea02B3({player}, 399, -474.5, 11, 394.3, -470.8, 14.5, 3.5, 0)",
                              "isInArea02B3({player}, 399.3, -472.9, 11, 394.8, -469.3, 14.5, 3.5, 0)",
                              "isInArea02B3({player}, 222, -1274, 11, 229, -1280.7, 14, 3.5, 0)"} +
                        passage("HOTEL", doorCase(2).entrySteps) + Lines{"wait(250)"});
}

// A door taken ends the pass: the chord section does not run after it.
TEST_F(DoorTest, ADoorTakenEndsThePassBeforeTheChordSection) {
  enterMainLoop();
  down({Key::c, Key::digit1});
  const std::size_t from = mark();
  host->world().movePlayer(doorCase(6).entrance);
  runToLoopTop();
  up({Key::c, Key::digit1});
  expectStage(from, enteringBy(6));
}

INSTANTIATE_TEST_SUITE_P(Doors, EveryDoor, ::testing::Range(1, 23),
                         [](const ::testing::TestParamInfo<int>& door) { return "door" + std::to_string(door.param); });

}  // namespace
