#pragma once
// Car control: HOME held with a key of the car control table steers car 1, END car 2. Each
// change but SPACE's is confirmed while the status texts are on.
#include <cstddef>

#include "platform/keys.h"
#include "stage/stage_state.h"

namespace lumaset {

// Car c (1 or 2) under its modifier (HOME or END, named in the stage's line): the first row
// whose key is down acts. False when none is down, and the chord section then tests again.
bool runCarControl(StageState& stage, std::size_t car, Key modifier);

// One of the six speed steps faster, up to the last; the step's speed is sent even when it did
// not change.
void carSpeedUp(StageState& stage, std::size_t car);
// One step slower, down to the first; before any step has been chosen, nothing at all.
void carSpeedDown(StageState& stage, std::size_t car);

}  // namespace lumaset
