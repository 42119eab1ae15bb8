#pragma once
// The actor model menu: a live preview beside the player, stepped round a ring of 104 ordinary
// ped models and the 73 named ones with PAGE UP and PAGE DOWN, confirmed with BACKSPACE. There is
// no other way out.
#include <memory>

#include "stage/model_names_table.h"
#include "stage/stage_state.h"

namespace lumaset {

// Returns once the slot holds its new actor, created where the player's side is at that moment
// and told to face the player. Shows no text and touches no flag.
void runActorModelMenu(StageState& stage, std::unique_ptr<Actor>& slot, const ActorSlotValues& values);

}  // namespace lumaset
