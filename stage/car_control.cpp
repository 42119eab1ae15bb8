/*
 * Turns a key held under a car's modifier into a command for that car. The table is walked to the
 * first row whose key is down, its operation is carried out on the car in the matching slot, and
 * the chord is then reported. Speed is kept as a step per slot, where 0 means none chosen yet.
 */
#include "stage/car_control.h"

#include "stage/car_control_table.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

using namespace car_control_table;

static_assert(kSpeedSteps == kCarSpeedStepCount, "a confirmation for every speed step");

// Any car number other than 1 gets car 2's text.
TextKey textFor(const CarTexts& texts, std::size_t car) { return car == 1 ? texts.car1 : texts.car2; }

// Sends the speed of the slot's current step (1 to 6) and confirms it.
void sendSpeedStep(StageState& stage, std::size_t car) {
  CarSlot& slot = stage.carSlots[car - 1];
  const auto step = static_cast<std::size_t>(slot.speedIndex);
  slot.car->setSpeed(stage.carSpeedSteps[step - 1]);
  showStatus(stage, textFor(speedTexts[step - 1], car));
}

void carryOut(StageState& stage, std::size_t car, const CarKeyRow& row) {
  Car& target = *stage.carSlots[car - 1].car;
  const std::int32_t v = row.value;
  switch (row.op) {
    case CarOp::normalDriving: target.setNormalDriving(); break;
    case CarOp::psychoDriving: target.setPsychoDriving(); break;
    // Returns early because the speed functions show their own confirmation.
    case CarOp::speedUp: return carSpeedUp(stage, car);
    case CarOp::speedDown: return carSpeedDown(stage, car);
    case CarOp::immunities: target.setImmunities(v, v, v, v, v); break;
    case CarOp::behaviour: target.setBehaviour(v); break;
  }
  if (row.confirms != nullptr) showStatus(stage, textFor(*row.confirms, car));
}

}  // namespace

bool runCarControl(StageState& stage, std::size_t car, Key modifier) {
  for (const CarKeyRow& row : carControlTable) {
    // Table order settles ties: with Q and W both down, Q acts.
    if (!isKeyDown(row.key)) continue;
    carryOut(stage, car, row);
    // Said even when the row changed nothing, such as speedDown before any step was chosen.
    stage_lines::saySection(modifier, row.key);
    return true;
  }
  return false;
}

void carSpeedUp(StageState& stage, std::size_t car) {
  std::int32_t& index = stage.carSlots[car - 1].speedIndex;
  // 0 becomes 1, while 6 stays 6 and is sent again.
  if (index < static_cast<std::int32_t>(kSpeedSteps)) ++index;
  sendSpeedStep(stage, car);
}

void carSpeedDown(StageState& stage, std::size_t car) {
  std::int32_t& index = stage.carSlots[car - 1].speedIndex;
  if (index == 0) return;
  // Step 1 stays 1, so its speed is sent again.
  if (index > 1) --index;
  sendSpeedStep(stage, car);
}

}  // namespace lumaset
