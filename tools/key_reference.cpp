#include "tools/key_reference.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "bridge/version.h"
#include "stage/main_loop_table.h"
#include "stage/stage_ops.h"
#include "stage/stage_script.h"

namespace keyref {
namespace {

using lumaset::Key;
using lumaset::KeyDoc;
using lumaset::KeyHeading;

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
void addMainLoop(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(lumaset::passTests); ++row) {
    const KeyDoc& doc = lumaset::passTestDocs[row];
    const lumaset::Chord& chord = lumaset::passTests[row].chord;
    if (doc.does != nullptr) out.push_back({doc.heading, {chord.first, chord.second}, doc.does});
  }
}

void addMenuKeys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(lumaset::menuKeys); ++row)
    out.push_back({lumaset::menuKeyDocs[row].heading, {lumaset::menuKeys[row]}, lumaset::menuKeyDocs[row].does});
}

void addTutorial(std::vector<ListedChord>& out) {
  out.push_back({lumaset::kTutorialSkipDoc.heading, {lumaset::kTutorialSkipKey}, lumaset::kTutorialSkipDoc.does});
}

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

std::string chordName(const std::vector<Key>& keys) {
  std::string name;
  for (const Key key : keys) name += (name.empty() ? "" : " + ") + std::string(nameOnKeyboard(key));
  return name;
}

void chordLine(std::string& out, const ListedChord& chord) {
  std::string lead = "  " + chordName(chord.keys);
  if (lead.size() + 2 > kTextColumn) {
    out += lead + "\n";
    lead.clear();
  }
  lead.resize(kTextColumn, ' ');
  wrap(out, chord.does, lead, kTextColumn);
}

}  // namespace

std::string_view keyboardName(Key key) { return nameOnKeyboard(key); }

std::vector<ListedChord> chordsToList() {
  std::vector<ListedChord> chords;
  addMainLoop(chords);
  addMenuKeys(chords);
  addTutorial(chords);
  std::stable_sort(chords.begin(), chords.end(),
                   [](const ListedChord& a, const ListedChord& b) { return a.heading < b.heading; });
  return chords;
}

std::string gameKeysText() {
  std::string out;
  title(out, "Lumaset " LUMASET_VERSION ": GAME KEYS", '=');
  out += "\n";
  paragraphs(out, kIntro);
  const std::vector<ListedChord> chords = chordsToList();
  for (const HeadingText& heading : kHeadings) {
    out += "\n\n";
    title(out, heading.title, '-');
    if (!heading.intro.empty()) {
      wrap(out, heading.intro, "", 0);
      out += "\n";
    }
    for (const ListedChord& chord : chords)
      if (chord.heading == heading.heading) chordLine(out, chord);
  }
  return out;
}

}  // namespace keyref
