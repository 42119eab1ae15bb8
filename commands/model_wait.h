#pragma once
// The one way a creation waits for its model: request it, have the host load what is requested,
// then hand the turn back on the creating thread until the host reports the model loaded. There
// is no limit: a model that never loads keeps the thread here, yielding every round.
#include <cstdint>

#include "bridge/scheduler.h"

namespace lumaset {

void requestModelAndWait(ScriptThread* thread, std::int32_t model, std::uint32_t pollMs);

}  // namespace lumaset
