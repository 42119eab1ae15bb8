#pragma once
// The four actor groups of one, two, three and four peds: INSERT+g casts group g afresh through
// the actor model menu, ped by ped; DELETE+g destroys its actors.
#include <cstdint>

#include "stage/stage_state.h"

namespace lumaset {

void createActorGroup(StageState& stage, std::int32_t group);
void deleteActorGroup(StageState& stage, std::int32_t group);

}  // namespace lumaset
