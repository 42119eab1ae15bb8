#pragma once
#include "platform/platform.h"

namespace lumaset {

// Entry of the intro thread; its parameter is the head record of the thread list.
unsigned long LUMASET_THREAD_ENTRY introScript(void* self);

}  // namespace lumaset
