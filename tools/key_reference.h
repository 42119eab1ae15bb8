#pragma once
// The GAME KEYS file: every chord the stage's key tables hold, under the headings a user looks
// for, each told in the words its table's KeyDoc gives. tools/keyref prints it; the file in
// docs/ is its output, and a test keeps the two equal.
//
// The form of the file, which the tests read back:
//   a heading            a line of capitals, then a line of '-' as long
//   a chord              two spaces, the chord's keys by their keyboard names joined by " + ",
//                        at least two spaces, what it does; a chord too long for its column
//                        stands alone on its line
//   a modifier block     the same with "MODIFIER + key": the modifier held with any key listed
//                        alone under the same heading; a key whose text begins "MODIFIER only:"
//                        goes with that one modifier only
//   more of the same     continued on the next lines, indented by kTextColumn spaces
//   the quick reference  first, under its own heading: a heading's title, ':' and its chords,
//                        continued on lines indented by kQuickIndent spaces. Its chords by
//                        name joined by ", "; then, after "; ", each set of modifiers that read
//                        the same keys: the modifiers joined by ", " and a last " or ", " + ",
//                        and those keys joined by ", " ("HOME or END + Q, W")
//   the closing section  last, under kScriptsTitle: each heading's title on a line of its own,
//                        then each command's number with the chords that issue it; a reader
//                        of the chords stops at its title
//   anything else        starts in the first column
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_table.h"
#include "platform/keys.h"
#include "stage/chord_tables.h"
#include "stage/key_docs.h"

namespace keyref {

inline constexpr std::size_t kLineWidth = 78;
inline constexpr std::size_t kTextColumn = 22;
inline constexpr std::size_t kQuickIndent = 4;

// A chord of its own; a modifier block, held with the keys of its heading; or one of those keys.
enum class Form : std::uint8_t { chord, block, blockKey };

struct ListedChord {
  lumaset::KeyHeading heading;
  Form form;
  std::vector<lumaset::Key> keys;  // in the order they are held; a block: its modifier
  std::string does;
  // A block's key: the modifiers of the blocks that read it, in table order.
  std::vector<lumaset::Key> heldWith;
  // The game's script commands whose numbers the closing section gives for it, in the order it
  // issues them; none for a chord whose table names none.
  std::vector<lumaset::Cmd> commands;
};

// The closing section's title: the commands' numbers, apart from what a player reads.
inline constexpr std::string_view kScriptsTitle = "FOR THOSE WHO KNOW THE GAME'S SCRIPTS";

// The word that stands for a block's keys: "LEFT SHIFT + key".
inline constexpr std::string_view kAnyKey = "key";

// Every chord the file lists, in its order: by heading, and under a heading in table order. Told
// with how soon each acts again while held, as the file prints them (the first call makes the
// runs that time them, tools/held_chords.h), or without, for a reader that needs only the keys.
enum class HeldTimes : std::uint8_t { told, left };
std::vector<ListedChord> chordsToList(HeldTimes times = HeldTimes::told);

// A key as its keyboard labels it: PAGE UP, LEFT SHIFT, BACKSPACE, Q.
std::string_view keyboardName(lumaset::Key key);

// The line that stands for a heading in the file.
std::string_view headingTitle(lumaset::KeyHeading heading);

// The commands whose opcodes the texts name for an operation of the chord tables, in the order
// it issues them. The stage's operations issue them through the host objects' methods; the
// scenario test tests/stage_keyref_commands_test.cpp runs each operation and checks these.
std::vector<lumaset::Cmd> commandsNamedFor(lumaset::chord_tables::ActorOp op);
std::vector<lumaset::Cmd> commandsNamedFor(lumaset::chord_tables::Group4Op op);
std::vector<lumaset::Cmd> commandsNamedFor(lumaset::chord_tables::PlainOp op);

// The whole file, lines ending in "\n".
std::string gameKeysText();

}  // namespace keyref
