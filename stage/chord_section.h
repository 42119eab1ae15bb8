#pragma once
// The chord section, the last step of every pass of the main loop: a modifier held with a key of
// its block makes an actor act, the four peds of group 4 act together or a car change its ways;
// after the blocks come the chords without a modifier (orders towards the cars, the camera, the
// player's model use).
#include <cstdint>

#include "stage/stage_state.h"

namespace lumaset {

// Where the pass goes on after the section: at the loop top, or (after left SHIFT+S) straight at
// the main loop's INSERT+1 test, without the loop top's wait.
enum class SectionEnd : std::uint8_t { loopTop, insert1Test };

// While a block is chosen but none of its keys is down, the section waits 0 ms and runs again
// from its first test, as often as it takes.
SectionEnd runChordSection(StageState& stage);

}  // namespace lumaset
