#pragma once
// The chords of the main loop that belong to no other part of the stage: the time of day and its
// freeze, the status texts, delete-all, the weather and the player level.
#include <cstdint>
#include <iterator>

#include "bridge/custom_texts.h"
#include "stage/stage_state.h"

namespace lumaset {

// The hours of the time-of-day menu, 0 to 23: PAGE UP goes from 23 round to 0.
inline constexpr std::int32_t kHours = 24;

// The player levels INSERT+W and DELETE+W step through.
inline constexpr std::int32_t kLowestPlayerLevel = 0;
inline constexpr std::int32_t kHighestPlayerLevel = 6;

// The status text for each weather index, in the order INSERT+9 steps through them; the host is
// sent the index itself. GAME KEYS names the weathers from these texts.
inline constexpr TextKey weatherTexts[] = {
    /* 0 */ "!WEAT0",  // sunny
    /* 1 */ "!WEAT1",  // cloudy
    /* 2 */ "!WEAT2",  // rainy
    /* 3 */ "!WEAT3",  // foggy
    /* 4 */ "!WEAT4",  // extra sunny
    /* 5 */ "!WEAT5",  // stormy
};
static_assert(std::size(weatherTexts) == 6);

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
