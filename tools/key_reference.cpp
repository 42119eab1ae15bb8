#include "tools/key_reference.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "bridge/version.h"
#include "stage/car_control_table.h"
#include "stage/chord_tables.h"
#include "stage/main_loop_table.h"
#include "stage/stage_ops.h"
#include "stage/stage_script.h"

namespace keyref {
namespace {

using lumaset::Key;
using lumaset::KeyDoc;
using lumaset::KeyHeading;
namespace chords = lumaset::chord_tables;
namespace cars = lumaset::car_control_table;

// The keys whose keyboard label differs from their virtual-key name.
struct KeyboardName {
  Key key;
  std::string_view name;
};
constexpr KeyboardName kKeyboardNames[] = {
    {Key::back, "BACKSPACE"},         {Key::pageUp, "PAGE UP"},          {Key::pageDown, "PAGE DOWN"},
    {Key::leftShift, "LEFT SHIFT"},   {Key::rightShift, "RIGHT SHIFT"},  {Key::leftControl, "LEFT CTRL"},
    {Key::rightControl, "RIGHT CTRL"}, {Key::leftAlt, "LEFT ALT"},       {Key::rightAlt, "RIGHT ALT"},
    {Key::comma, "COMMA"},            {Key::period, "PERIOD"},
};

constexpr std::string_view nameOnKeyboard(Key key) {
  for (const KeyboardName& row : kKeyboardNames)
    if (row.key == key) return row.name;
  return lumaset::keyName(key);
}

// A chord reads back only if no name holds the chord's separator or the column's two spaces, and
// no two keys share a name.
constexpr bool keyboardNamesReadBack() {
  for (const lumaset::KeyRow& a : lumaset::keyTable) {
    const std::string_view name = nameOnKeyboard(a.key);
    if (name.empty() || name.find(" + ") != name.npos || name.find("  ") != name.npos) return false;
    for (const lumaset::KeyRow& b : lumaset::keyTable)
      if (a.key != b.key && nameOnKeyboard(b.key) == name) return false;
  }
  return true;
}
static_assert(keyboardNamesReadBack());

// A heading's title and what a user should know before its chords.
struct HeadingText {
  KeyHeading heading;
  std::string_view title;
  std::string_view intro;
};
constexpr HeadingText kHeadings[] = {
    {KeyHeading::global, "GLOBAL KEYS",
     "They work whenever the stage runs and no menu is open. Status texts are the short confirmations such "
     "as \"Car 1 created!\": they are off when the stage starts. A few texts are shown either way."},
    {KeyHeading::actorGroups, "ACTOR GROUPS",
     "Up to ten actors in four groups: group 1 holds one actor, group 2 two, group 3 three and group 4 four. "
     "Casting a group deletes its actors and then opens the actor model menu once for each of them, in turn."},
    {KeyHeading::cars, "CARS",
     "Two car slots, car 1 and car 2, each filled from one of two lists of car models. Opening a car menu "
     "deletes the slot's car at once. The READ ME file tells the car creation rules."},
    {KeyHeading::dummyAndPlayer, "THE DUMMY ACTOR AND THE PLAYER'S MODEL", ""},
    {KeyHeading::menus, "IN EVERY MENU",
     "The actor, car and player model menus show each model as the real thing next to you; the time-of-day "
     "menu sets the clock. A menu reads only these three keys, and nothing else works while it is open. It "
     "stays open until BACKSPACE: no menu can be cancelled. A key held down acts again each time the menu "
     "reads it, several times a second: tap it to step once, hold it to run through the list."},
    {KeyHeading::actorBlocks, "ACTORS OF GROUPS 1 TO 3",
     "Each actor of groups 1 to 3 has a modifier key of its own. Hold it, press one of the keys below as well, "
     "and keep both down until the actor acts. A modifier works only once its group is complete. Left and right "
     "SHIFT, CTRL and ALT are different keys. With LEFT SHIFT held and group 1 complete, the other modifiers do "
     "nothing; of the others, the first in this list that is held and whose group is complete counts. While you "
     "hold such a modifier alone, Lumaset reads nothing but its keys, several times a second, until you press one "
     "or let go. The actions are the game's own, by number: try them to see each."},
    {KeyHeading::group4, "GROUP 4",
     "Hold TAB and press one of these keys: the four actors of group 4 act, one after the other. TAB works only "
     "once group 4 is complete; then, while you hold it alone, Lumaset reads nothing but its keys."},
    {KeyHeading::carControl, "DRIVING THE CARS",
     "Hold HOME and press one of these keys to control car 1, or END for car 2. HOME works only while car 1 "
     "exists, END only while car 2 exists; while you hold one alone, Lumaset reads nothing but its keys. The texts "
     "are status texts. Each car slot keeps its speed step when its car is deleted: a new car in the slot goes on "
     "from that step."},
    {KeyHeading::cameraAndPlayer, "THE CAMERA, THE PLAYER AND GROUP 2",
     "These need no group or car to exist: they act on whatever stands in the slots they name. Several of them "
     "held together all act."},
    {KeyHeading::tutorial, "THE MINI-TUTORIAL", ""},
};

constexpr bool everyHeadingInOrder() {
  if (std::size(kHeadings) != lumaset::kKeyHeadingCount) return false;
  for (std::size_t i = 0; i < std::size(kHeadings); ++i)
    if (kHeadings[i].heading != static_cast<KeyHeading>(i)) return false;
  return true;
}
static_assert(everyHeadingInOrder(), "the file's headings in the order of KeyHeading, each once");

constexpr std::string_view kIntro =
    "Every key chord of Lumaset, from its own tables of keys. The READ ME file tells the rules behind them.\n"
    "\n"
    "A chord such as INSERT + 1 means: hold INSERT down, press 1 as well, and keep both down until you see "
    "Lumaset act; then let go of both. Lumaset reads the keyboard at fixed moments, outside a menu about once "
    "every half second to a second (it depends on the game's frame rate), and remembers nothing in between: a "
    "chord acts only if its keys are down when it is read, and it acts again each time it is read while they "
    "stay down. So a short tap can be missed, and a chord held on acts twice.";

// Each table of keys with its KeyDocs, appended to the list in table order.
void addChord(std::vector<ListedChord>& out, const KeyDoc& doc, std::vector<Key> keys) {
  if (doc.does != nullptr) out.push_back({doc.heading, Form::chord, std::move(keys), doc.does});
}

void addMainLoop(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(lumaset::passTests); ++row) {
    const lumaset::Chord& chord = lumaset::passTests[row].chord;
    addChord(out, lumaset::passTestDocs[row], {chord.first, chord.second});
  }
}

void addMenuKeys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(lumaset::menuKeys); ++row)
    addChord(out, lumaset::menuKeyDocs[row], {lumaset::menuKeys[row]});
}

void addTutorial(std::vector<ListedChord>& out) { addChord(out, lumaset::kTutorialSkipDoc, {lumaset::kTutorialSkipKey}); }

void addModifierBlocks(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(chords::modifierBlocks); ++row) {
    const KeyDoc& doc = chords::modifierBlockDocs[row];
    out.push_back({doc.heading, Form::block, {chords::modifierBlocks[row].modifier}, doc.does});
  }
}

// A key of the actor blocks that only block 1 reads says so first.
void addActorKeys(std::vector<ListedChord>& out) {
  const std::string onlyBlock1 = std::string(nameOnKeyboard(chords::modifierBlocks[0].modifier)) + " only: ";
  for (std::size_t row = 0; row < std::size(chords::actorActionTable); ++row) {
    const KeyDoc& doc = chords::actorActionDocs[row];
    if (doc.does == nullptr) continue;
    const bool block1 = chords::actorActionTable[row].condition == chords::Condition::group1Only;
    out.push_back({doc.heading, Form::blockKey, {chords::actorActionTable[row].key},
                   (block1 ? onlyBlock1 : std::string()) + doc.does});
  }
}

void addGroup4Keys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(chords::group4ActionTable); ++row) {
    const KeyDoc& doc = chords::group4ActionDocs[row];
    out.push_back({doc.heading, Form::blockKey, {chords::group4ActionTable[row].key}, doc.does});
  }
}

void addCarKeys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(cars::carControlTable); ++row) {
    const KeyDoc& doc = cars::carControlDocs[row];
    out.push_back({doc.heading, Form::blockKey, {cars::carControlTable[row].key}, doc.does});
  }
}

void addPlainChords(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(chords::plainChords); ++row) {
    const lumaset::Chord& chord = chords::plainChords[row].chord;
    addChord(out, chords::plainChordDocs[row], {chord.first, chord.second});
  }
}

// Each modifier block stands under the heading of its keys.
constexpr bool blocksShareTheirKeysHeadings() {
  for (std::size_t row = 0; row < std::size(chords::modifierBlocks); ++row) {
    const KeyHeading heading = chords::modifierBlockDocs[row].heading;
    switch (chords::modifierBlocks[row].keys) {
      case chords::BlockKeys::actor:
        if (heading != chords::actorActionDocs[0].heading) return false;
        break;
      case chords::BlockKeys::group4:
        if (heading != chords::group4ActionDocs[0].heading) return false;
        break;
      case chords::BlockKeys::car:
        if (heading != cars::carControlDocs[0].heading) return false;
        break;
    }
  }
  return true;
}
static_assert(blocksShareTheirKeysHeadings());

// ---- layout -----------------------------------------------------------------------------------

// The words of a text in lines of at most width characters, the first after `first` and the
// others after `indent`.
void wrap(std::string& out, std::string_view text, std::string_view first, std::size_t indent,
          std::size_t width = kLineWidth) {
  std::string line(first);
  bool empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  out += line + "\n";
}

void paragraphs(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find("\n\n", at), text.size());
    if (at > 0) out += "\n";
    wrap(out, text.substr(at, end - at), "", 0);
    at = end + 2;
  }
}

void title(std::string& out, std::string_view text, char underline) {
  out += std::string(text) + "\n" + std::string(text.size(), underline) + "\n";
}

std::string chordName(const ListedChord& chord) {
  std::string name;
  for (const Key key : chord.keys) name += (name.empty() ? "" : " + ") + std::string(nameOnKeyboard(key));
  if (chord.form == Form::block) name += " + " + std::string(kAnyKey);
  return name;
}

void chordLine(std::string& out, const ListedChord& chord) {
  std::string lead = "  " + chordName(chord);
  if (lead.size() + 2 > kTextColumn) {
    out += lead + "\n";
    lead.clear();
  }
  lead.resize(kTextColumn, ' ');
  wrap(out, chord.does, lead, kTextColumn);
}

}  // namespace

std::string_view keyboardName(Key key) { return nameOnKeyboard(key); }

std::string_view headingTitle(KeyHeading heading) { return kHeadings[static_cast<std::size_t>(heading)].title; }

std::vector<ListedChord> chordsToList() {
  std::vector<ListedChord> listed;
  addMainLoop(listed);
  addMenuKeys(listed);
  addModifierBlocks(listed);
  addActorKeys(listed);
  addGroup4Keys(listed);
  addCarKeys(listed);
  addPlainChords(listed);
  addTutorial(listed);
  std::stable_sort(listed.begin(), listed.end(),
                   [](const ListedChord& a, const ListedChord& b) { return a.heading < b.heading; });
  return listed;
}

std::string gameKeysText() {
  std::string out;
  title(out, "Lumaset " LUMASET_VERSION ": GAME KEYS", '=');
  out += "\n";
  paragraphs(out, kIntro);
  const std::vector<ListedChord> listed = chordsToList();
  for (const HeadingText& heading : kHeadings) {
    out += "\n\n";
    title(out, heading.title, '-');
    if (!heading.intro.empty()) {
      wrap(out, heading.intro, "", 0);
      out += "\n";
    }
    // A heading's modifier blocks stand apart from the keys they are held with.
    const ListedChord* before = nullptr;
    for (const ListedChord& chord : listed) {
      if (chord.heading != heading.heading) continue;
      if (before != nullptr && before->form == Form::block && chord.form != Form::block) out += "\n";
      chordLine(out, chord);
      before = &chord;
    }
  }
  return out;
}

}  // namespace keyref
