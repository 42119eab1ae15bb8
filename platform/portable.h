#pragma once
// Hooks of the portable stand-ins that only the substitute host uses: where key state comes from.
#include <cstdint>

namespace lumaset::platform {

// The source answers like GetAsyncKeyState: top bit set while the key is down.
using KeyStateSource = std::int16_t (*)(void* context, int virtualKey);
void setKeyStateSource(KeyStateSource source, void* context);

// Number of portable threads started and not yet ended; lets tests prove that termination
// really ends threads.
int livePortableThreads();

}  // namespace lumaset::platform
