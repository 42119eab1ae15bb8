#pragma once
// What only tests change in the scheduler; built into lumaset_testing, never into the DLL.
#include <cstdint>

namespace lumaset {

// Shortens (or restores) the host's hand-back limit, so that overruns take little real time.
void setHandBackLimitForTests(std::uint32_t ms);

}  // namespace lumaset
