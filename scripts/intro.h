#pragma once
#include "platform/platform.h"

namespace lumaset {

// The stage marker: where the intro puts it on the radar, and the half-sizes of the box around it
// that the player walks into to start the stage. The READ ME sends the player there.
struct StageMarker {
  float x, y, z;
  float halfX, halfY, halfZ;
};
inline constexpr StageMarker kStageMarker{2.47f, 962.943f, 9.973f, 1.5f, 2.0f, 2.0f};

// Entry of the intro thread; its parameter is the head record of the thread list.
unsigned long LUMASET_THREAD_ENTRY introScript(void* self);

// The thread the intro starts when the player reaches the stage marker, handed in by the stage
// (which lives above the scripts); nothing is started while none is set.
void setStageEntry(platform::ThreadEntry entry);

}  // namespace lumaset
