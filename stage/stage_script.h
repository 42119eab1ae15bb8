#pragma once
#include "platform/platform.h"

namespace lumaset {

// Entry of the stage thread, started by the intro when the player reaches the stage marker; its
// parameter is the thread's own record.
unsigned long LUMASET_THREAD_ENTRY stageScript(void* self);

}  // namespace lumaset
