// The car model menus: a whole menu step by step, the four lists' wrap points, the counter each
// list shares between both slots, the car 2 list's start brought into range, and deleting cars.
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// A car of the model beside the player, turned to 315, its handle bound to the name.
Lines carBesidePlayer(std::int32_t model, const std::string& bind) {
  return Lines{besidePlayer()} + modelWait(model) +
         Lines{"createCar(" + std::to_string(model) + ", 97, 200, 10, {+" + bind + "})",
               "setCarHeading({" + bind + "}, 315)"};
}

// The models of the cars created since `from`, previews and the confirmed one alike.
std::vector<int> carsCreated(const Lines& lines) {
  std::vector<int> models;
  for (const std::string& line : lines)
    if (line.rfind("createCar(", 0) == 0) models.push_back(std::stoi(line.substr(10)));
  return models;
}

class CarMenuTest : public StageTest {
 protected:
  // Opens the car menu (0 to 3, as the car menus' table has them), makes the steps, one key a
  // step, then confirms.
  void runMenu(std::int32_t menu, std::initializer_list<Key> steps) {
    holdUntil(lumaset::chordOf<lumaset::runCarModelMenu>(menu), "setCarHeading");
    for (Key key : steps) holdUntil({key}, "setCarHeading");
    holdUntil({Key::back}, "wait(250)");
  }
};

TEST_F(CarMenuTest, Insert5ShowsAPreviewStepsDownRoundToTheTopAndConfirms) {
  enterMainLoop();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  const std::size_t from = mark();
  runMenu(0, {Key::pageDown});
  expectStage(from, zeroWaits(9) + Lines{"destroyCar({car1})"} + carBesidePlayer(130, "preview") +
                        zeroWaits(3) + Lines{"destroyCar({preview})"} + carBesidePlayer(179, "preview") +
                        zeroWaits(3) + Lines{"destroyCar({preview})"} + carBesidePlayer(179, "car1") +
                        Lines{"showMessage(\"!CR1CRE\", 3000, 1)", "wait(250)"});
  EXPECT_EQ(records::renderText(host->world().texts().back().text, {}), "*Car 1* created!");
  const auto cars = host->world().cars();
  const auto car = std::find_if(cars.begin(), cars.end(), [](auto& c) { return c.model == 179; });
  ASSERT_NE(car, cars.end());
  EXPECT_EQ(std::to_string(car->handle), handle("car1"));
  EXPECT_FLOAT_EQ(car->heading, 315.0f);
  EXPECT_EQ(std::count_if(cars.begin(), cars.end(), [](auto& c) { return c.model == 179; }), 1);
}

// Opening a slot's menu removes its car at once; a chord still held at the loop top opens the
// menu again and removes the car just confirmed. With the status texts off nothing is shown.
TEST_F(CarMenuTest, HeldChordAndBackspaceReplaceTheCarOnEveryPassWithoutText) {
  enterMainLoop();
  const std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::runCarModelMenu>(2), {Key::back}, "wait(250)", 2);
  const Lines pass = zeroWaits(13) + Lines{"destroyCar({car2})"} + carBesidePlayer(130, "preview") + zeroWaits(3) +
                     Lines{"destroyCar({preview})"} + carBesidePlayer(130, "car2") + Lines{"wait(250)"};
  expectStage(from, pass + pass);
  EXPECT_EQ(host->world().texts().back().key, "!SENTI");
}

// Each list wraps at its own ends; list A's counter is shared by both slots, and a counter the car
// 1 menu left beyond the car 2 list's end opens the car 2 menu on that list's last model.
TEST_F(CarMenuTest, ListsWrapAtTheirEndsAndShareTheirCounters) {
  enterMainLoop();
  struct Menu {
    std::int32_t menu;  // 0 to 3: car 1 list A, car 1 list B, car 2 list A, car 2 list B
    std::initializer_list<Key> steps;
    std::vector<int> cars;  // previews in order, then the confirmed car
  };
  const Menu menus[] = {
      {0, {Key::pageDown, Key::pageUp, Key::pageDown, Key::pageDown}, {130, 179, 130, 179, 178, 178}},
      {2, {Key::pageUp, Key::pageDown, Key::pageDown}, {175, 130, 175, 174, 174}},
      {0, {Key::pageUp}, {174, 175, 175}},
      {2, {Key::pageUp}, {175, 130, 130}},
      {1, {Key::pageDown, Key::pageUp, Key::pageDown}, {185, 230, 185, 230, 230}},
      {3, {Key::pageUp, Key::pageDown, Key::pageDown}, {230, 185, 230, 229, 229}},
      {1, {}, {229, 229}},
  };
  for (const Menu& menu : menus) {
    SCOPED_TRACE("car menu " + std::to_string(menu.menu));
    const std::size_t from = mark();
    runMenu(menu.menu, menu.steps);
    EXPECT_EQ(carsCreated(stageLines(from)), menu.cars);
  }
}

// INSERT+6 while car 1 stands: the car goes as the menu opens; DELETE+5 then removes the new one
// and DELETE+7 the car of slot 2.
TEST_F(CarMenuTest, ReplacingAndDeletingCars) {
  enterMainLoop();
  runMenu(0, {});
  nameLatest("car1", "createCar");
  runMenu(3, {});
  nameLatest("car2", "createCar");
  std::size_t from = mark();
  holdUntil(lumaset::chordOf<lumaset::runCarModelMenu>(1), "setCarHeading");
  expectStage(from, zeroWaits(11) + Lines{"destroyCar({car1})"} + carBesidePlayer(185, "preview") + zeroWaits(1));
  holdUntil({Key::back}, "wait(250)");
  nameLatest("car1", "createCar");
  from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::deleteCar>(1));
  chordForOnePass(lumaset::chordOf<lumaset::deleteCar>(2));
  expectStage(from, zeroWaits(10) + Lines{"destroyCar({car1})", "wait(250)"} + zeroWaits(14) +
                        Lines{"destroyCar({car2})", "wait(250)"});
  for (const auto& car : host->world().cars()) EXPECT_TRUE(car.model == 190 || car.model == 191) << car.model;
}

}  // namespace
