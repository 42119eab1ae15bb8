#pragma once
#include "platform/platform.h"

namespace lumaset {

// Entry of the intro thread; its parameter is the head record of the thread list.
unsigned long LUMASET_THREAD_ENTRY introScript(void* self);

// The thread the intro starts when the player reaches the stage marker, handed in by the stage
// (which lives above the scripts); nothing is started while none is set.
void setStageEntry(platform::ThreadEntry entry);

}  // namespace lumaset
