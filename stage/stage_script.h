#pragma once
#include "platform/keys.h"
#include "platform/platform.h"
#include "stage/key_docs.h"
#include "stage/stage_keys.h"

namespace lumaset {

// What GAME KEYS says of the tutorial's skip key, kTutorialSkipKey.
inline constexpr KeyDoc kTutorialSkipDoc{
    KeyHeading::tutorial,
    "Held, skips the rest of the mini-tutorial that plays when the stage starts. It is read only at five "
    "moments, the first as \"(Press and hold SPACE to skip the mini-tutorial)\" appears: hold it down from "
    "the title \"Lumaset\" on until the screen fades to black. A short press is missed."};

// Entry of the stage thread, started by the intro when the player reaches the stage marker; its
// parameter is the thread's own record.
unsigned long LUMASET_THREAD_ENTRY stageScript(void* self);

}  // namespace lumaset
