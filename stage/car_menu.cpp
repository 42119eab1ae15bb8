#include "stage/car_menu.h"

#include <algorithm>

#include "stage/car_menu_table.h"
#include "stage/menu.h"

namespace lumaset {
namespace {

constexpr float kCarHeading = 315.0f;

CarSlot& slotOf(StageState& stage, std::size_t slot) { return stage.carSlots[slot - 1]; }

std::unique_ptr<Car> carBesidePlayer(StageState& stage, std::int32_t model) {
  const Point at = playerOffsetPoint(stage, kBesidePlayer);
  auto car = stage.newCar(model, at);
  car->setHeading(kCarHeading);
  return car;
}

// The list's counter after one step: past either end it comes round to the other.
std::int32_t stepped(const CarMenu& menu, std::int32_t model, std::int32_t step) {
  model += step;
  if (model == menu.highest + 1) return menu.lowest;
  if (model == menu.lowest - 1) return menu.highest;
  return model;
}

// The counter of the menu's list, a preview of its model beside the player; the slot filled on
// BACKSPACE.
class CarModelMenu {
 public:
  static constexpr stage_lines::Menu kMenu = stage_lines::Menu::car;
  static constexpr bool kHoldsFrozenTime = true;

  CarModelMenu(StageState& stage, const CarMenu& menu, CarSlot& slot, std::int32_t& model)
      : stage_(stage), menu_(menu), slot_(slot), model_(model) {}

  void first() { stage_.previewCar = carBesidePlayer(stage_, model_); }
  void step(stage_lines::Move move) {
    model_ = stepped(menu_, model_, move == stage_lines::Move::up ? +1 : -1);
    stage_.previewCar->destroy();
    stage_.previewCar = carBesidePlayer(stage_, model_);
  }
  void choose() {
    stage_.previewCar->destroy();
    slot_.car = carBesidePlayer(stage_, model_);
    slot_.created = 1;
  }
  void after() { showStatus(stage_, menu_.confirmation); }
  MenuValue shown(stage_lines::Move) const { return {model_, nullptr}; }

 private:
  StageState& stage_;
  const CarMenu& menu_;
  CarSlot& slot_;
  std::int32_t& model_;
};

}  // namespace

// The car 1 menu of list A may leave the shared counter at 176 to 179, beyond the car 2 list's
// end, where a step up would never meet the wrap point; such a counter is brought to the nearest
// model of the opening menu's own list before anything is shown, so the menu opens on the model
// closest to the one last seen.
void runCarModelMenu(StageState& stage, std::int32_t menuRow) {
  const CarMenu& menu = carMenus[menuRow];
  CarSlot& slot = slotOf(stage, menu.slot);
  std::int32_t& model = stage.carModelId(menu.list);
  slot.car->destroy();
  model = std::clamp(model, menu.lowest, menu.highest);
  CarModelMenu carMenu(stage, menu, slot, model);
  runMenu(stage, carMenu);
}

void deleteCar(StageState& stage, std::int32_t slot) {
  CarSlot& carSlot = slotOf(stage, static_cast<std::size_t>(slot));
  carSlot.car->destroy();
  carSlot.created = 0;
}

}  // namespace lumaset
