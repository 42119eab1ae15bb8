#include "bridge/scheduler_testing.h"

#include "bridge/scheduler.h"

namespace lumaset {

void setHandBackLimitForTests(std::uint32_t ms) { handBackLimitMs = ms; }

}  // namespace lumaset
