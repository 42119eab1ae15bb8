#pragma once
// The actor model menu: a live preview beside the player, stepped round a ring of 104 ordinary
// ped models and the 73 named ones with PAGE UP and PAGE DOWN, confirmed with BACKSPACE. There is
// no other way out.
#include <cstdint>
#include <memory>

#include "stage/model_names_table.h"
#include "stage/stage_state.h"

namespace lumaset {

// The ordinary part of the ring: ids 1 to 106 without 7 and 8, used as host model ids. PAGE UP
// goes from 106 to the first named model, and from the last named model to 1.
inline constexpr std::int32_t kFirstOrdinaryId = 1;
inline constexpr std::int32_t kLastOrdinaryId = 106;
inline constexpr std::int32_t kLastBeforeGap = 6;
inline constexpr std::int32_t kFirstAfterGap = 9;
static_assert(kLastOrdinaryId - kFirstOrdinaryId + 1 - (kFirstAfterGap - kLastBeforeGap - 1) == 104);

// Returns once the slot holds its new actor, created where the player's side is at that moment
// and told to face the player. Shows no text and touches no flag.
void runActorModelMenu(StageState& stage, std::unique_ptr<Actor>& slot, const ActorSlotValues& values);

}  // namespace lumaset
