// Car control: every key for car 1 under HOME and car 2 under END with its confirmation, the six
// speed steps and their ends, the speed step kept for a new car, the texts only while the
// status texts are on, HOME while car 1 is not there, and a deleted car's chords.
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

const Lines kToTheChords = zeroWaits(20) + doorTests();
const Lines kLoopTop{"wait(250)"};

std::string confirmation(const std::string& key) { return "showMessage(\"" + key + "\", 3000, 1)"; }

class CarControlTest : public StageTest {
 protected:
  void expectChord(std::initializer_list<Key> keys, const Lines& lines) {
    const std::size_t from = mark();
    chordForOnePass(keys);
    expectStage(from, kToTheChords + lines + kLoopTop);
  }
  // The chord on car c (1 or 2) under its modifier: the command, with {car} standing for the
  // car's handle, and unless message is empty the confirmation.
  void expectCarChord(int car, Key key, std::string command, const std::string& message) {
    command.replace(command.find("{car}"), 5, "{car" + std::to_string(car) + "}");
    Lines lines{command};
    if (!message.empty()) lines.push_back(confirmation(message));
    expectChord({car == 1 ? Key::home : Key::end, key}, lines);
  }
};

// Each row in table order, for both cars, with the status texts on. The speed rows start from no
// step: E sets the first, and R from the first sends it again.
TEST_F(CarControlTest, EveryKeyForBothCarsWithItsConfirmation) {
  enterMainLoop();
  chooseCar(1);
  chooseCar(2);
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  struct Row {
    Key key;
    const char* command;
    const char* car1;     // the confirmations, "" for none
    const char* car2;
  };
  const Row rows[] = {
      {Key::q, "setNormalDriving({car})", "!DVNOR1", "!DVNOR2"},
      {Key::w, "setPsychoDriving({car})", "!DVPSY1", "!DVPSY2"},
      {Key::e, "setSpeed({car}, 5)", "!C1SPD1", "!C2SPD1"},
      {Key::r, "setSpeed({car}, 5)", "!C1SPD1", "!C2SPD1"},
      {Key::t, "setImmunities({car}, 1, 1, 1, 1, 1)", "!IMM1ON", "!IMM2ON"},
      {Key::y, "setImmunities({car}, 0, 0, 0, 0, 0)", "!IMM1OF", "!IMM2OF"},
      {Key::u, "setBehaviour({car}, 1)", "!C1BVR1", "!C2BVR1"},
      {Key::i, "setBehaviour({car}, 2)", "!C1BVR2", "!C2BVR2"},
      {Key::o, "setBehaviour({car}, 4)", "!C1BVR3", "!C2BVR3"},
      {Key::p, "setBehaviour({car}, 8)", "!C1BVR4", "!C2BVR4"},
      {Key::space, "setBehaviour({car}, 0)", "", ""},
  };
  for (int car : {1, 2}) {
    for (const Row& row : rows) {
      SCOPED_TRACE("car " + std::to_string(car) + ", " + std::string(lumaset::keyName(row.key)));
      expectCarChord(car, row.key, row.command, car == 1 ? row.car1 : row.car2);
    }
  }
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}),
            "Car 2 will *IGNORE ALL ROADS AND PATHS* while driving.");
}

// The first R does nothing at all; six E climb the steps to 50, a seventh sends 50 again with
// its text; R goes back down a step at a time, and from the first sends 5 again.
TEST_F(CarControlTest, SpeedStepsClimbToTheLastAndStayThere) {
  enterMainLoop();
  chooseCar(1);
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  expectChord({Key::home, Key::r}, {});
  const char* speeds[] = {"5", "10", "15", "20", "30", "50", "50"};
  for (int press = 0; press < 7; ++press) {
    SCOPED_TRACE("E press " + std::to_string(press + 1));
    const std::string step = std::to_string(press < 6 ? press + 1 : 6);
    expectChord({Key::home, Key::e},
                {std::string("setSpeed({car1}, ") + speeds[press] + ")", confirmation("!C1SPD" + step)});
  }
  const char* down[] = {"30", "20", "15", "10", "5", "5"};
  for (int press = 0; press < 6; ++press) {
    SCOPED_TRACE("R press " + std::to_string(press + 1));
    const std::string step = std::to_string(press < 5 ? 5 - press : 1);
    expectChord({Key::home, Key::r},
                {std::string("setSpeed({car1}, ") + down[press] + ")", confirmation("!C1SPD" + step)});
  }
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "Car 1 set to *SLOW* speed, Miss Daisy.");
}

// A new car 1 goes on from the step its predecessor had; car 2 keeps a step of its own.
TEST_F(CarControlTest, TheSpeedStepOutlivesTheCar) {
  enterMainLoop();
  chooseCar(1);
  chooseCar(2);
  for (int press = 0; press < 3; ++press) chordForOnePass({Key::home, Key::e});
  chordForOnePass(lumaset::chordOf<lumaset::deleteCar>(1));
  chooseCar(1);
  expectChord({Key::home, Key::e}, {"setSpeed({car1}, 20)"});
  expectChord({Key::end, Key::e}, {"setSpeed({car2}, 5)"});
}

// With the status texts off every change goes without a text.
TEST_F(CarControlTest, NoConfirmationWhileTheStatusTextsAreOff) {
  enterMainLoop();
  chooseCar(1);
  expectChord({Key::home, Key::q}, {"setNormalDriving({car1})"});
  expectChord({Key::home, Key::e}, {"setSpeed({car1}, 5)"});
  EXPECT_EQ(host->world().texts().back().key, "!SENTI");
}

// A deleted car's slot has its flag at 0 again, so the chords that need the car do nothing for
// it. Before DELETE+5 (DELETE+7), HOME (END)+Q drives car 1 (2) and left SHIFT+N (M) sends
// group 1's ped towards it; afterwards HOME+Q does nothing, and N (M) and comma (period) are
// skipped as if up, so SPACE, a later row, acts instead.
TEST_F(CarControlTest, AfterADeleteTheChordsThatNeedTheCarDoNothing) {
  enterMainLoop();
  castGroup(1);
  const struct {
    int car;
    Key modifier, towards, towardsToo;
  } cases[] = {{1, Key::home, Key::n, Key::comma}, {2, Key::end, Key::m, Key::period}};
  for (const auto& c : cases) {
    const std::string car = "{car" + std::to_string(c.car) + "}";
    SCOPED_TRACE(car);
    chooseCar(c.car);
    expectChord({c.modifier, Key::q}, {"setNormalDriving(" + car + ")"});
    expectChord({Key::leftShift, c.towards, Key::space}, {"orderCar01D5({g1p1}, " + car + ")"});
    chordForOnePass(lumaset::chordOf<lumaset::deleteCar>(c.car));
    expectChord({c.modifier, Key::q}, {});
    expectChord({Key::leftShift, c.towards, Key::space}, {"order03E2({g1p1})"});
    expectChord({Key::leftShift, c.towardsToo, Key::space}, {"order03E2({g1p1})"});
  }
}

// HOME while car 1 is not there: block 8 is not chosen and END is tested for car 2. HOME with
// car 1 there but no key of the table: the section tests again, a zero wait apart.
TEST_F(CarControlTest, HomeWithoutCar1FallsThroughToEnd) {
  enterMainLoop();
  chooseCar(2);
  expectChord({Key::home, Key::end, Key::q}, {"setNormalDriving({car2})"});
  chooseCar(1);
  const std::size_t from = mark();
  down({Key::home});
  runUntilStage("wait(0)", from, 20 + 3);
  down({Key::w});
  runToLoopTop();
  up({Key::home, Key::w});
  expectStage(from, kToTheChords + zeroWaits(3) + Lines{"setPsychoDriving({car1})"} + kLoopTop);
}

}  // namespace
