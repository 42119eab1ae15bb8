#pragma once
// The dummy actor, a target the other actors can be sent to, and the player model menu.
#include "stage/stage_state.h"

namespace lumaset {

// The player model menu's name at position 31: the one its preview shows, and the one the player
// is dressed in.
inline constexpr const char* kPlayerMenuPreview31 = "IGMERC2";
inline constexpr const char* kPlayerMenuApplied31 = "IGMERC3";

// INSERT+C: the dummy stands afresh exactly where the player stands. The pass goes on.
void createDummyActor(StageState& stage);
// DELETE+C, whether or not the dummy stands.
void deleteDummyActor(StageState& stage);
// INSERT+S: the named models previewed beside the player, from "BGA" each time; BACKSPACE
// dresses the player in the chosen one.
void runPlayerModelMenu(StageState& stage);

}  // namespace lumaset
