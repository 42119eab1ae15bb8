#pragma once
// The stage's main loop: pass after pass of key tests, for the rest of the thread's life.
#include "stage/stage_state.h"

namespace lumaset {

[[noreturn]] void runMainLoop(StageState& stage);

}  // namespace lumaset
