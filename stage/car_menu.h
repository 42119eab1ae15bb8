#pragma once
// The car model menus of the two car slots and the deletion of a slot's car.
#include <cstdint>

#include "stage/stage_state.h"

namespace lumaset {

// The menu of row `menu` of carMenus: the slot's car goes at once, a preview car stands beside
// the player, PAGE UP and PAGE DOWN step round the list and BACKSPACE puts a car of the model in
// the slot.
void runCarModelMenu(StageState& stage, std::int32_t menu);
// Slot 1 or 2, whether or not a car stands in it.
void deleteCar(StageState& stage, std::int32_t slot);

}  // namespace lumaset
