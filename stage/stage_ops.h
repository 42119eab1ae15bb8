#pragma once
// What every part of the stage does alike: reading a chord, the zero wait before a key test,
// holding frozen time, the two kinds of message and the points beside the player.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/custom_texts.h"
#include "platform/keys.h"
#include "stage/key_docs.h"
#include "stage/stage_keys.h"
#include "stage/stage_state.h"

namespace lumaset {

// A chord (stage/stage_keys.h) down: the first key is read first and the second only while the
// first is down; nothing is remembered between two reads, so a held chord counts again at every
// test.
bool chordDown(Chord chord);

// Hands the turn to the host for one pass of its interpreter.
void zeroWait(StageState& stage);

// While time is frozen: the clock back to the chosen hour and the weather held, so the host's
// clock cannot run on. Nothing while it is not.
void reapplyFrozenTime(StageState& stage);

// A menu key (stage/stage_keys.h) down.
inline bool menuKeyDown(MenuKey key) { return isKeyDown(keyOf(key)); }

// What GAME KEYS says of each menu key, key for key.
inline constexpr KeyDoc menuKeyDocs[] = {
    {KeyHeading::menus, "The next model (in the time-of-day menu: one hour later)."},
    {KeyHeading::menus, "The model before (one hour earlier)."},
    {KeyHeading::menus, "Choose what the menu shows, and close the menu."},
};
static_assert(std::size(menuKeyDocs) == std::size(menuKeys));

// The passes of a menu until one of its keys is found down, each pass with a zero wait before
// every key test and, when holdFrozenTime, frozen time held once (stage/menu.h runs them).
MenuKey awaitMenuKey(StageState& stage, bool holdFrozenTime);

inline constexpr std::int32_t kStatusMs = 3000;

// Shown whatever the status texts say.
void showMessage(TextKey key, std::int32_t ms);
// Shown for 3000 ms, and only while the status texts are on.
void showStatus(const StageState& stage, TextKey key);

// Where the player's actor stands (offset 0, 0, 0) or where something is set down beside it
// (0, 3, 0), asked of the host afresh at each call; the answer lands in the stage's offset
// variables too.
Point playerOffsetPoint(StageState& stage, Point offset);
inline constexpr Point kBesidePlayer{0.0f, 3.0f, 0.0f};
inline constexpr Point kWherePlayerStands{0.0f, 0.0f, 0.0f};

}  // namespace lumaset
