/*
 * Defines the one buffer into which issue encodes each command over the last.
 */
#include "bridge/executor.h"

namespace lumaset {

alignas(4) CommandBuffer commandBuffer{};

}  // namespace lumaset
