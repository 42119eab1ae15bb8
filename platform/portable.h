#pragma once
// Hooks of the portable stand-ins that only the substitute host and the tests use.
#include <cstdint>

namespace lumaset::platform {

// The source answers like GetAsyncKeyState: top bit set while the key is down.
using KeyStateSource = std::int16_t (*)(void* context, int virtualKey);
void setKeyStateSource(KeyStateSource source, void* context);

// Where debugOutput's lines go: nowhere while none is set.
using DebugOutputSink = void (*)(void* context, const char* text);
void setDebugOutputSink(DebugOutputSink sink, void* context);

// Number of portable threads started and not yet ended; lets tests prove that ended script
// threads are really gone.
int livePortableThreads();

// The next `count` creations of an event (or a thread) fail as the system's calls can fail.
void failEventCreations(int count);
void failThreadCreations(int count);

// Each thread created from now on takes this long before its entry runs, as a thread does whose
// start the system delays; 0 (the default) for none.
void delayThreadStarts(std::uint32_t ms);

}  // namespace lumaset::platform
