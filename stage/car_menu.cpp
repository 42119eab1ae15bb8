#include "stage/car_menu.h"

#include <algorithm>

#include "stage/car_menu_table.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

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
  for (stage_lines::Move move = stage_lines::Move::open;;) {
    stage.previewCar = carBesidePlayer(stage, model);
    stage_lines::sayMenu(stage_lines::Menu::car, move, model);
    const MenuKey key = awaitMenuKey(stage);
    if (key == MenuKey::back) break;
    zeroWait(stage);
    model = stepped(menu, model, key == MenuKey::pageUp ? +1 : -1);
    move = key == MenuKey::pageUp ? stage_lines::Move::up : stage_lines::Move::down;
    stage.previewCar->destroy();
  }
  stage.previewCar->destroy();
  slot.car = carBesidePlayer(stage, model);
  slot.created = 1;
  stage_lines::sayMenu(stage_lines::Menu::car, stage_lines::Move::confirm, model);
  showStatus(stage, menu.confirmation);
}

void deleteCar(StageState& stage, std::int32_t slot) {
  CarSlot& carSlot = slotOf(stage, static_cast<std::size_t>(slot));
  carSlot.car->destroy();
  carSlot.created = 0;
}

}  // namespace lumaset
