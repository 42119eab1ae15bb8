#pragma once
// The stage's lines: each time the stage acts on keys it read down, it says so in one short line
// on the debug output, the channel of the system's report. Tools read them to learn when a held
// chord or a tapped menu key has been acted on (scenes/stage_line_reader.h reads them through
// this table); the host sees nothing of them. Nothing is said when nothing acts.
//
// Format, version 1: the prefix, then a deed's word and its values, one space apart, no line end:
//   Lumaset stage 1: chord KEY KEY            a main-loop chord's test passed: the row's two keys
//   Lumaset stage 1: menu MENU MOVE VALUE     a menu opened, stepped or confirmed (and closed)
//   Lumaset stage 1: section KEY KEY          a chord-section row acted: its modifier (or its
//                                             first key) and its key
//   Lumaset stage 1: door N in|out            the player was taken through door N (1 to 22)
//   Lumaset stage 1: tutorial skipped         SPACE skipped the mini-tutorial
//   Lumaset stage 1: stage begins             the stage thread has started: its welcome and
//                                             mini-tutorial come first, and chords wait
//   Lumaset stage 1: stage ready              the main loop begins: the stage reads its chords
//   Lumaset stage 1: stage ended              the host ended its scripts or started them afresh:
//                                             no stage runs until one begins again
// KEY is a key's name in platform/keys.h ("INSERT", "1", "LSHIFT"). MENU and MOVE are the names
// below; VALUE is what the menu shows once the move is made: the hour for the time-of-day menu, the
// host model id for the actor menu's ordinary models and the car menus, and the model's name
// (letters, digits and '_') for the named models of the actor and player menus.
//
// A change of a word, of the order of the values or of what a value means is a new version: the
// readers refuse lines of a version they do not know. A new deed is not: a reader that does not
// know its word passes its lines by, as it passes every line it cannot read.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/keys.h"

namespace lumaset::stage_lines {

inline constexpr int kVersion = 1;
#define LUMASET_STAGE_LINES_VERSION "1"
inline constexpr std::string_view kPrefix = "Lumaset stage " LUMASET_STAGE_LINES_VERSION ": ";
// The start every line of the system's debug output shares, the report's and the stage's alike.
inline constexpr std::string_view kSystemPrefix = "Lumaset ";
// Room for the longest line: the prefix, "menu player confirm " and a model name.
inline constexpr std::size_t kLongestLine = 96;

// X(id, word, values): the deeds, each with its word and how many values follow it.
#define LUMASET_STAGE_DEEDS(X) \
  X(chord,    "chord",    2)   \
  X(menu,     "menu",     3)   \
  X(section,  "section",  2)   \
  X(door,     "door",     2)   \
  X(tutorial, "tutorial", 1)   \
  X(stage,    "stage",    1)

enum class Deed : std::uint8_t {
#define LUMASET_STAGE_DEED_ID(id, word, values) id,
  LUMASET_STAGE_DEEDS(LUMASET_STAGE_DEED_ID)
#undef LUMASET_STAGE_DEED_ID
};

struct DeedRow {
  Deed deed;
  std::string_view word;
  std::size_t values;
};

inline constexpr DeedRow deeds[] = {
#define LUMASET_STAGE_DEED_ROW(id, word, values) {Deed::id, word, values},
    LUMASET_STAGE_DEEDS(LUMASET_STAGE_DEED_ROW)
#undef LUMASET_STAGE_DEED_ROW
};

// The four menus, by the names the lines give them.
enum class Menu : std::uint8_t { time, actor, car, player };
inline constexpr std::string_view menuNames[] = {"time", "actor", "car", "player"};  // by Menu

// What a menu did: opened, stepped by PAGE UP or PAGE DOWN, or chose what it showed on BACKSPACE
// and closed.
enum class Move : std::uint8_t { open, up, down, confirm };
inline constexpr std::string_view moveNames[] = {"open", "up", "down", "confirm"};  // by Move
// The menu key each move answers; open answers none.
inline constexpr Key moveKeys[] = {Key{}, Key::pageUp, Key::pageDown, Key::back};  // by Move

inline constexpr std::string_view kDoorIn = "in";
inline constexpr std::string_view kDoorOut = "out";
inline constexpr std::string_view kTutorialSkipped = "skipped";
// Where the stage thread stands.
enum class Stage : std::uint8_t { begins, ready, ended };
inline constexpr std::string_view stageNames[] = {"begins", "ready", "ended"};  // by Stage

inline constexpr std::size_t kDoors = 22;

constexpr const DeedRow& rowOf(Deed deed) { return deeds[static_cast<std::size_t>(deed)]; }
constexpr std::string_view nameOf(Menu menu) { return menuNames[static_cast<std::size_t>(menu)]; }
constexpr std::string_view nameOf(Move move) { return moveNames[static_cast<std::size_t>(move)]; }
constexpr std::string_view nameOf(Stage stage) { return stageNames[static_cast<std::size_t>(stage)]; }

namespace checks {
constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < std::size(deeds); ++i)
    if (static_cast<std::size_t>(deeds[i].deed) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "each deed's row stands at its own index");
static_assert(std::size(menuNames) == 4 && std::size(moveNames) == 4 && std::size(moveKeys) == 4);
static_assert(std::size(stageNames) == 3);
static_assert(kPrefix.starts_with(kSystemPrefix));
static_assert(kVersion == LUMASET_STAGE_LINES_VERSION[0] - '0', "the version said once, in both forms");
}  // namespace checks

// The stage says each deed through these (stage/stage_lines.cpp); each composes its line in a
// buffer of its own and hands it to the debug output, and allocates nothing.
void sayChord(Key first, Key second);
void saySection(Key first, Key second);
void sayMenu(Menu menu, Move move, std::int32_t value);
void sayMenu(Menu menu, Move move, const char* name);
void sayDoor(std::size_t door, bool in);
void sayTutorialSkipped();
void sayStage(Stage stage);
// "stage ended" is said only for a stage that began since the system was installed, once.
void sayStageEnded();
void forgetStage();

}  // namespace lumaset::stage_lines
