#pragma once
// What the user's key reference, the GAME KEYS file, says of the keys the stage reads. Each table
// of keys gives, beside its rows, one KeyDoc a row in the user's words; tools/keyref prints them
// under their headings with the keys taken from the rows themselves, so the reference lists
// exactly the chords the tables hold.
#include <cstddef>
#include <cstdint>

namespace lumaset {

// The headings of GAME KEYS, in the order a user looks for them.
enum class KeyHeading : std::uint8_t {
  global,          // status texts, time, weather, player level, delete-all
  actorGroups,     // casting and deleting the four groups
  cars,            // filling and emptying the two car slots
  dummyAndPlayer,  // the dummy actor and the player's model
  menus,           // the keys every menu reads
  actorBlocks,     // a modifier and a key: one actor of groups 1 to 3 acts
  group4,          // TAB and a key: the four actors of group 4 act
  carControl,      // HOME or END and a key: car 1 or car 2 changes its ways
  cameraAndPlayer, // the chords without a modifier: the camera, the player, group 2 and the cars
  tutorial,        // skipping the mini-tutorial
};
inline constexpr std::size_t kKeyHeadingCount = 10;

// One row of a table, as the reference tells it. A row whose chord an earlier row already lists,
// or that reads no chord of its own, has nothing to tell: does is nullptr. A text types none of
// its row's values: it names each in braces ("Action {a}, for {time}.") and keyref fills it in
// from the row, so that the reference follows every change of a row. The names each table gives
// are in tools/key_reference.cpp, beside the table's other fields.
struct KeyDoc {
  KeyHeading heading;
  const char* does;
};

}  // namespace lumaset
