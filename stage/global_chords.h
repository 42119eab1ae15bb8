#pragma once
// The chords of the main loop that belong to no other part of the stage: the time of day and its
// freeze, the status texts, delete-all, the weather and the player level.
#include <cstdint>

#include "stage/stage_state.h"

namespace lumaset {

// The player levels INSERT+W and DELETE+W step through.
inline constexpr std::int32_t kLowestPlayerLevel = 0;
inline constexpr std::int32_t kHighestPlayerLevel = 6;

// INSERT+0: a menu of its own (PAGE UP and PAGE DOWN step the hour, BACKSPACE closes); closing it
// always leaves time frozen at the chosen hour.
void runTimeOfDayMenu(StageState& stage);
// DELETE+0, frozen or not.
void unfreezeTime(StageState& stage);
// INSERT+T and DELETE+T; each says so whatever the status texts said before.
void enableTextDisplay(StageState& stage);
void disableTextDisplay(StageState& stage);
// DELETE+BACKSPACE: every actor and car slot destroyed, every created flag cleared, no text.
void deleteAll(StageState& stage);
// INSERT+9: the next of the six weathers, round.
void nextWeather(StageState& stage);
// INSERT+W, from 6 round to 0, and DELETE+W, never below 0.
void raisePlayerLevel(StageState& stage);
void lowerPlayerLevel(StageState& stage);

}  // namespace lumaset
