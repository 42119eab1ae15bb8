#pragma once
// The named part of the actor model ring and what each actor slot brings to the menu.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/custom_texts.h"

namespace lumaset {

// specialModelNames: the host's model names, by position from 1, loaded by name into a
// special-model slot. Position 31 holds no name of its own: each actor slot loads its variant
// there, and the player model menu previews one name there and applies another. The order is the
// host's own (PLAYER6, then IGALSCB; WFYCST, then IGDICK), not the alphabet's.
inline constexpr const char* specialModelNames[] = {
    /*  1 */ "BGA",     "BGB",     "BURGER",  "CDRIVRA", "CDRIVRB", "CGONA",   "CGONB",   "CHEF",    "CMRAMAN", "COURIER",
    /* 11 */ "CREWA",   "CREWB",   "DGOONA",  "DGOONB",  "DGOONC",  "FLOOZYA", "FLOOZYB", "FLOOZYC", "FSFA",    "IGCANDY",
    /* 21 */ "IGBUDDY", "IGBUDY2", "IGBUDY3", "IGCOLON", "IGDIAZ",  "IGGONZ",  "IGHLARY", "IGHLRY2", "IGKEN",   "IGMERC",
    /* 31 */ nullptr,   "IGMIKE",  "IGMIKE2", "IGPHIL",  "IGPHIL2", "IGPHIL3", "IGSONNY", "MBA",     "MBB",     "MGOONA",
    /* 41 */ "MPORNA",  "MSERVER", "PLAYER",  "PLAYER2", "PLAYER3", "PLAYER4", "PLAYER5", "PLAYER6", "IGALSCB", "PRINTRA",
    /* 51 */ "PRINTRB", "PRINTRC", "PSYCHO",  "S_KEEP",  "SAM",     "SGC",     "SGOONA",  "SGOONB",  "SHOOTRA", "SHOOTRB",
    /* 61 */ "SPANDXA", "SPANDXB", "STRIPA",  "STRIPB",  "STRIPC",  "WFYCST",  "IGDICK",  "IGJEZZ",  "IGPERCY", "JZGIRLA",
    /* 71 */ "PLAY10",  "PLAY11",  "PLAY12",
};
inline constexpr std::int32_t kSpecialModelCount = 73;
inline constexpr std::int32_t kVariantPosition = 31;
static_assert(std::size(specialModelNames) == kSpecialModelCount);
static_assert(specialModelNames[kVariantPosition - 1] == nullptr);

// The name at a position (1 to 73), with the given name at position 31.
constexpr const char* specialModelName(std::int32_t position, const char* variant) {
  return position == kVariantPosition ? variant : specialModelNames[position - 1];
}

// What one actor slot brings to the actor model menu: the special-model slot its named models
// are loaded into (created as model 108 + slot), the text that confirms it and its name at
// position 31.
struct ActorSlotValues {
  std::int32_t specialSlot;
  TextKey confirmation;
  const char* variant;
};

// By group and ped: group 1 ped 1, group 2 peds 1 and 2, and so on; each slot loads into a
// special-model slot of its own.
inline constexpr ActorSlotValues actorSlotValues[] = {
    /* group 1, ped 1 */ {1, "!GP1PD1", "IGMERC2"},
    /* group 2, ped 1 */ {2, "!GP2PD1", "IGMERC2"},
    /* group 2, ped 2 */ {3, "!GP2PD2", "IGMERC2"},
    /* group 3, ped 1 */ {4, "!GP3PD1", "IGMERC2"},
    /* group 3, ped 2 */ {5, "!GP3PD2", "IGMERC2"},
    /* group 3, ped 3 */ {6, "!GP3PD3", "IGMERC3"},
    /* group 4, ped 1 */ {7, "!GP4PD1", "IGMERD1"},
    /* group 4, ped 2 */ {8, "!GP4PD2", "IGMERD2"},
    /* group 4, ped 3 */ {9, "!GP4PD3", "IGMERD3"},
    /* group 4, ped 4 */ {10, "!GP4PD4", "IGMERD4"},
};
static_assert(std::size(actorSlotValues) == 1 + 2 + 3 + 4);

namespace slot_checks {
// Slots 1 to 10 in row order: none shared, and none is the dummy's slot 11.
constexpr bool ownSpecialSlots() {
  for (std::size_t row = 0; row < std::size(actorSlotValues); ++row)
    if (actorSlotValues[row].specialSlot != static_cast<std::int32_t>(row + 1)) return false;
  return true;
}
static_assert(ownSpecialSlots());
}  // namespace slot_checks

// The row of ped p (from 1) of group g (from 1): the groups before g hold 1 + ... + (g - 1) peds.
constexpr const ActorSlotValues& actorSlotValuesFor(std::size_t g, std::size_t p) {
  return actorSlotValues[(g - 1) * g / 2 + (p - 1)];
}
static_assert(actorSlotValuesFor(3, 3).specialSlot == 6 && actorSlotValuesFor(4, 4).specialSlot == 10);

}  // namespace lumaset
