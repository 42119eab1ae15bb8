#include "tools/key_reference.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "bridge/command_table.h"
#include "bridge/custom_texts.h"
#include "bridge/version.h"
#include "stage/car_control_table.h"
#include "stage/car_menu_table.h"
#include "stage/chord_tables.h"
#include "stage/global_chords.h"
#include "stage/main_loop_table.h"
#include "stage/model_names_table.h"
#include "stage/stage_ops.h"
#include "stage/stage_script.h"
#include "tools/held_chords.h"

namespace keyref {
namespace {

using lumaset::Key;
using lumaset::KeyDoc;
using lumaset::KeyHeading;
namespace chords = lumaset::chord_tables;
namespace cars = lumaset::car_control_table;

constexpr std::string_view nameOnKeyboard(Key key) { return lumaset::keyboardName(key); }

// A chord reads back only if no name holds the chord's separator or the column's two spaces, and
// no two keys share a name.
constexpr bool keyboardNamesReadBack() {
  // Compares each row with the whole table, itself included; the test on a.key != b.key lets a row
  // meet itself, or a second row for the same key, without counting as a clash.
  for (const lumaset::KeyRow& a : lumaset::keyTable) {
    const std::string_view name = nameOnKeyboard(a.key);
    if (name.empty() || name.find(" + ") != name.npos || name.find("  ") != name.npos) return false;
    for (const lumaset::KeyRow& b : lumaset::keyTable)
      if (a.key != b.key && nameOnKeyboard(b.key) == name) return false;
  }
  return true;
}
// A new key or label that breaks the rule stops the build instead of producing an ambiguous line
// in the text.
static_assert(keyboardNamesReadBack());

// A heading's title and what a user should know before its chords.
struct HeadingText {
  // Must equal the row's own index in kHeadings, because headingTitle looks rows up by position.
  KeyHeading heading;
  std::string_view title;
  // May hold names in braces, which headingFields answers. An empty intro prints no paragraph and
  // no blank line after the title.
  std::string_view intro;
};
constexpr HeadingText kHeadings[] = {
    {KeyHeading::global, "GLOBAL KEYS",
     "They work whenever the stage runs and no menu is open. Status texts are the short confirmations such "
     "as \"Car 1 created!\": they are off when the stage starts. A few texts are shown either way."},
    {KeyHeading::actorGroups, "ACTOR GROUPS",
     "Up to {actors} actors in {groups} groups: {groupSizes}. Casting a group deletes its actors and then "
     "opens the actor model menu once for each of them, in turn."},
    {KeyHeading::cars, "CARS",
     "Two car slots, car 1 and car 2, each filled from one of two lists of car models. Opening a car menu "
     "deletes the slot's car at once. The READ ME file tells the car creation rules."},
    {KeyHeading::dummyAndPlayer, "THE DUMMY ACTOR AND THE PLAYER'S MODEL", ""},
    {KeyHeading::menus, "IN EVERY MENU",
     "The actor, car and player model menus show each model as the real thing next to you; the time-of-day "
     "menu sets the clock. A menu reads only these {menuKeys} keys, and nothing else works while it is open. It "
     "stays open until BACKSPACE: no menu can be cancelled. A key held down acts again each time the menu "
     "reads it, several times a second: tap it to step once, hold it to run through the list."},
    {KeyHeading::actorBlocks, "ACTORS OF GROUPS 1 TO 3",
     "Each actor of groups 1 to 3 has a modifier key of its own. Hold it, press one of the keys below as well, "
     "and keep both down until the actor acts. A modifier works only once its group is complete. Left and right "
     "SHIFT, CTRL and ALT are different keys. With LEFT SHIFT held and group 1 complete, the other modifiers do "
     "nothing; of the others, the first in this list that is held and whose group is complete counts. While you "
     "hold such a modifier alone, Lumaset reads nothing but its keys, several times a second, until you press one "
     "or let go. An action is one of the game's own moves for an actor, named by the game's number for it "
     "(Action 19); an order sends the actor, in one of the game's own ways, towards someone or something: you, "
     "the dummy actor, another actor or a car. What each looks like is the game's: try them to see each."},
    {KeyHeading::group4, "GROUP 4",
     "Hold TAB and press one of these keys: the {group4Size} actors of group 4 act, one after the other. Its "
     "actors are ped 1 to ped {group4Size} (Lumaset's texts call an actor a ped, the game's word for a person on "
     "foot). TAB "
     "works only once group 4 is complete; then, while you hold it alone, Lumaset reads nothing but its keys."},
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

// The length is compared first: the loop alone would accept a table that merely stops early.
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
    "Lumaset act; then let go of both. Lumaset reads the keyboard at fixed moments and remembers nothing in "
    "between: a chord acts only if its keys are down when it is read, and it acts again each time it is read "
    "while they stay down. Held on, a chord outside a menu acts again {heldRange}; each chord below gives its "
    "own time, at 60 and at 30 frames a second (fps). So a short tap can be missed, and a chord held on acts "
    "twice.";

// ---- the numbers of the texts -------------------------------------------------------------------

// A KeyDoc names each number it tells in braces ("Action {a}, for {time}."), and the table's
// row gives it: so no number of a row is typed a second time, and a changed row changes the file.
struct Field {
  // Written without the braces. It is a view, so it must refer to text that outlives the field, as
  // the string literals used below do.
  std::string_view name;
  std::string value;
};
using Fields = std::vector<Field>;

// The text with every "{name}" that a field answers replaced by its value; a name no field
// answers is left as it stands, braces and all, for the tests to find.
std::string filled(std::string_view text, const Fields& fields) {
  // Copies plain text and replacements in one pass from left to right. With a = 5 and time = "2
  // seconds", "Action {a}, for {time}." becomes "Action 5, for 2 seconds." Inserted values are not
  // scanned again, so a brace inside a value stays as it is.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    // Without an opening brace, close becomes npos as well, so one test below ends the loop both
    // for "no more names" and for a brace that is never closed.
    const std::size_t close = open == text.npos ? text.npos : text.find('}', open);
    if (close == text.npos) break;
    out += text.substr(at, open - at);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    out += field != fields.end() ? field->value : std::string(text.substr(open, close - open + 1));
    at = close + 1;
  }
  // Adds what follows the last complete pair of braces, or the whole text if there was none; an
  // unclosed "{" is kept in it.
  return out + std::string(text.substr(std::min(at, text.size())));
}

std::string number(std::int64_t value) { return std::to_string(value); }

// The separator depends on whether anything has been written yet, not on the index, so empty parts
// at the front leave no stray separator: "" and "a" give "a".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(separator)) + part;
  return out;
}

std::string opcode(lumaset::Cmd id) {
  // "0x", four digits and the terminator take seven bytes. The format pads with zeros, so 0x1D4 is
  // written as 0x01D4, and snprintf cannot write past the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(lumaset::command(id).opcode));
  return text;
}

// A time in a user's words: whole seconds, half a second, or a moment.
std::string duration(std::int32_t ms) {
  // The order of the tests matters: whole seconds come first, so 0 gives "0 seconds" and not "a
  // moment (0 ms)". 1000 gives "1 second", 99 gives "a moment (99 ms)" and 1500 stays "1500 ms".
  if (ms % 1000 == 0) return number(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  if (ms == 500) return "half a second";
  if (ms < 100) return "a moment (" + number(ms) + " ms)";
  return number(ms) + " ms";
}

// Any value other than zero counts as on, not just 1.
std::string onOff(std::int32_t value) { return value != 0 ? "on" : "off"; }

// ---- how soon a held chord acts again ----------------------------------------------------------

// Stands for a space that no line breaks at; wrap() writes it as a space.
constexpr char kHeldSpace = '\x01';

// "every 0.58 s at 60 fps, 0.93 s at 30"
std::string everyTime(const Frames& frames) {
  std::string out = "every ";
  for (std::size_t r = 0; r < kRateCount; ++r)
    out += (r == 0 ? "" : ", ") + seconds(frames[r], kFrameRates[r]) + " s at " + number(kFrameRates[r].perSecond) +
           (r == 0 ? " fps" : "");
  return out;
}

// "Held, it acts again every ...", or for some of the modifiers a key is held with, "Held with
// LEFT SHIFT, it acts again every ...".
std::string heldSentence(const Frames& frames, const std::string& with = {}) {
  return "Held" + (with.empty() ? "" : " with " + with) + ", it acts again " + everyTime(frames) + ".";
}

// A chord's text with its time, when it acts again while held (a chord that opens a menu does not).
std::string withHeldTime(std::string does, HeldChord chord) {
  const ChordRepeat* repeat = repeatOf(chord);
  return repeat == nullptr ? does : does + " " + heldSentence(repeat->frames);
}

// The fastest and the slowest chord at each rate: "about every 0.25 to 1.57 seconds at 60 frames
// a second, every 0.27 to 1.93 at 30".
std::string heldRange() {
  std::string out;
  for (std::size_t r = 0; r < kRateCount; ++r) {
    std::uint32_t fastest = ~0u, slowest = 0;
    for (const ChordRepeat& repeat : chordRepeats()) {
      if (repeat.frames[r] == 0) continue;
      fastest = std::min(fastest, repeat.frames[r]);
      slowest = std::max(slowest, repeat.frames[r]);
    }
    out += (r == 0 ? "about every " : ", every ") + seconds(fastest, kFrameRates[r]) + " to " +
           seconds(slowest, kFrameRates[r]) + " " + (r == 0 ? "seconds " : "") + "at " +
           number(kFrameRates[r].perSecond) + (r == 0 ? " frames a second" : "");
  }
  return out;
}

// A block's key as held with one of its modifiers.
HeldChord blockChord(Key modifier, Key key) { return {lumaset::stage_lines::Deed::section, modifier, key}; }

// The time most chords of a heading's blocks share, which its introduction gives; the keys that
// act again sooner or later say so on their own lines.
std::optional<Frames> commonTime(KeyHeading heading, const std::vector<ListedChord>& listed) {
  std::map<Frames, std::size_t> count;
  for (const ListedChord& chord : listed)
    if (chord.heading == heading && chord.form == Form::blockKey)
      for (const Key modifier : chord.heldWith)
        if (const ChordRepeat* repeat = repeatOf(blockChord(modifier, chord.keys[0]))) ++count[repeat->frames];
  if (count.empty()) return std::nullopt;
  return std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Positions count from one, so index 0 holds an empty word that keeps "first" at index 1.
constexpr std::string_view kOrdinals[] = {"", "first", "second", "third", "fourth"};
constexpr std::string_view kNumberWords[] = {"no", "one", "two", "three", "four", "five",
                                             "six", "seven", "eight", "nine", "ten"};
// Group g holds g actors.
constexpr std::size_t kActorCount = lumaset::kGroupCount * (lumaset::kGroupCount + 1) / 2;
// The comparison is strict because the largest number is itself used as an index. Four groups hold
// 1 + 2 + 3 + 4 = 10 actors, which needs the eleven words from "no" to "ten".
static_assert(std::size(kOrdinals) > lumaset::kMaxGroupSize && std::size(kNumberWords) > kActorCount);

// Beyond the words, the figure: a row's value that names no ped still has a field.
std::string ordinal(std::size_t n) { return n < std::size(kOrdinals) ? std::string(kOrdinals[n]) : number(static_cast<std::int64_t>(n)); }
std::string inWords(std::size_t n) {
  // 4 gives "four" and 10 gives "ten", while 11 is past the table and gives "11".
  return n < std::size(kNumberWords) ? std::string(kNumberWords[n]) : number(static_cast<std::int64_t>(n));
}

// A custom text as the player reads it, without the host's formatting tokens ("~b~", "~h~").
std::string shownText(const char* key) {
  std::string out;
  for (const char16_t* c = lumaset::lookupCustomText(key); *c != u'\0'; ++c) {
    // A token is exactly a tilde, one character and a tilde. The test for the terminator at c[1]
    // comes before c[2] is read, so a tilde at the very end of the text does not lead to a read
    // past it.
    if (*c == u'~' && c[1] != u'\0' && c[2] == u'~') {
      // Moves to the closing tilde; the loop's own ++c then steps over it.
      c += 2;
      continue;
    }
    // Narrows each UTF-16 unit to one char, so only texts made of ASCII characters come through
    // unchanged. The same holds for highlighted.
    out += static_cast<char>(*c);
  }
  return out;
}

// The part of a custom text that the host shows highlighted, between a colour token and "~h~":
// "SUNNY" of "Weather now set to ~b~SUNNY~h~.".
std::string highlighted(const char* key) {
  const std::u16string_view text = lumaset::lookupCustomText(key);
  // Takes the first tilde as the start of the colour token. In the weather example it is at index
  // 19, the name starts at 19 + 3 = 22, and "~h~" is found at 27, which leaves the five letters of
  // SUNNY.
  const std::size_t token = text.find(u'~');
  const std::size_t end = token == text.npos ? text.npos : text.find(u"~h~", token + 3);
  // A text with no tilde, or with no "~h~" after the first token, has no highlighted part to cut
  // out, so the whole text is used without its tokens.
  if (end == text.npos) return shownText(key);
  const std::size_t start = token + 3;
  std::string out;
  for (const char16_t c : text.substr(start, end - start)) out += static_cast<char>(c);
  return out;
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The names of the weathers, as INSERT+9 steps through them.
std::string weatherNames() {
  std::vector<std::string> names;
  for (const lumaset::TextKey& text : lumaset::weatherTexts) names.push_back(lowerCase(highlighted(text.key)));
  return joined(names, ", ");
}

// The names of the speed steps, SLOW to FASTEST.
std::string speedNames() {
  std::vector<std::string> names;
  // Reads the name from car 1's text alone; the names stand for both car slots.
  for (const cars::CarTexts& texts : cars::speedTexts) names.push_back(highlighted(texts.car1.key));
  return joined(names, ", ");
}

// The group sizes in words: "group 1 holds one actor, group 2 two, group 3 three and group 4 four".
std::string groupSizes() {
  std::string out;
  for (std::size_t g = 1; g <= lumaset::kGroupCount; ++g) {
    // Chooses what goes in front of this group: nothing for the first, " and " for the last, a
    // comma for those between.
    out += g == 1 ? "" : g == lumaset::kGroupCount ? " and " : ", ";
    const std::string size = inWords(g);
    // Only the first group spells out "holds" and "actor"; the later ones leave both to be
    // understood, as in "group 2 two".
    out += "group " + number(static_cast<std::int64_t>(g)) + (g == 1 ? " holds " + size + " actor" : " " + size);
  }
  return out;
}

// What the headings' introductions name.
Fields headingFields() {
  // Block numbers count from one, hence the - 1 to reach the array. The block's group number also
  // serves as the group's size below, because group g holds g actors.
  const chords::ModifierBlock& tab = chords::modifierBlocks[chords::kOtherActorBlocks.last - 1];
  return {{"actors", inWords(kActorCount)},
          {"groups", inWords(lumaset::kGroupCount)},
          {"groupSizes", groupSizes()},
          {"menuKeys", inWords(std::size(lumaset::menuKeys))},
          {"group4Size", inWords(tab.group)}};
}

// The command each operation of the chord tables issues, whose opcode the texts name.
template <typename Op>
struct OpCommand {
  // Must equal the row's index, since opcodeOf and commandsNamedFor go straight to the row without
  // searching.
  Op op;
  lumaset::Cmd command;
};
using lumaset::Cmd;
// needDummy is listed with showMessage, so a text of such a row that names {op} gets the opcode of
// the message command and not that of a movement.
constexpr OpCommand<chords::ActorOp> kActorOpCommands[] = {
    {chords::ActorOp::performAction, Cmd::performAction},     {chords::ActorOp::performAction04EB, Cmd::performAction04EB},
    {chords::ActorOp::orderPlayer01DF, Cmd::orderPlayer01DF}, {chords::ActorOp::orderPlayer01D2, Cmd::orderPlayer01D2},
    {chords::ActorOp::orderPlayer020F, Cmd::orderPlayer020F}, {chords::ActorOp::moveToDummy0211, Cmd::moveTo0211},
    {chords::ActorOp::moveToDummy0239, Cmd::moveTo0239},      {chords::ActorOp::needDummy, Cmd::showMessage},
    {chords::ActorOp::order011C, Cmd::order011C},             {chords::ActorOp::order03E2, Cmd::order03E2},
    {chords::ActorOp::orderCar01D5, Cmd::orderCar01D5},       {chords::ActorOp::orderCar01D4, Cmd::orderCar01D4},
    {chords::ActorOp::setting011A, Cmd::setting011A},         {chords::ActorOp::useModel052B, Cmd::useModel052B},
};
constexpr OpCommand<chords::Group4Op> kGroup4OpCommands[] = {
    {chords::Group4Op::orderNextPed03F9, Cmd::orderActor03F9},
    {chords::Group4Op::eachOrderPlayer020F, Cmd::orderPlayer020F},
    {chords::Group4Op::eachOrderPlayer01D2, Cmd::orderPlayer01D2},
    {chords::Group4Op::eachSettings009C0319, Cmd::setting009C},
    {chords::Group4Op::eachPerformAction, Cmd::performAction},
    {chords::Group4Op::eachOrder011C, Cmd::order011C},
};
// The second command of eachSettings009C0319.
constexpr Cmd kGroup4SecondSetting = Cmd::setting0319;
// Two operations may share a command: both ways of using the player model name useModel052B here.
constexpr OpCommand<chords::PlainOp> kPlainOpCommands[] = {
    {chords::PlainOp::group2ToCars01D4, Cmd::orderCar01D4},
    {chords::PlainOp::cameraOnGroup2Ped, Cmd::pointCameraAtActor},
    {chords::PlainOp::cameraBack, Cmd::restoreCamera},
    {chords::PlainOp::playerModelUse, Cmd::useModel052B},
    {chords::PlainOp::playerModelUseAfterWait, Cmd::useModel052B},
};

// Every operation has its command, in the order of the enumeration.
template <typename Op, std::size_t n>
constexpr bool everyOpInOrder(const OpCommand<Op> (&table)[n]) {
  // Looks only at the rows that exist and so cannot notice a table that ends too soon. The
  // assertions below therefore fix each table's length as well.
  for (std::size_t i = 0; i < n; ++i)
    if (table[i].op != static_cast<Op>(i)) return false;
  return true;
}
// When an operation is added, its row goes at the position of its enumerator and the count here
// changes with it.
static_assert(everyOpInOrder(kActorOpCommands) && std::size(kActorOpCommands) == 14);
static_assert(everyOpInOrder(kGroup4OpCommands) && std::size(kGroup4OpCommands) == 6);
static_assert(everyOpInOrder(kPlainOpCommands) && std::size(kPlainOpCommands) == 5);

// What each table's rows give their texts.
Fields passTestFields(const lumaset::PassTest& test) {
  // The argument means different things to different tests, so it is offered in each reading, as a
  // group, a car and a row of carMenus, and the test's text names the one that fits. The cast
  // turns a negative argument into a huge number, which then fails the range test on carMenus.
  const auto argument = static_cast<std::size_t>(test.argument);
  Fields fields{{"group", number(test.argument)},
                {"size", inWords(std::min(argument, lumaset::kMaxGroupSize))},
                {"namedModels", number(lumaset::kSpecialModelCount)},
                {"firstName", lumaset::specialModelNames[0]},
                {"firstHour", [] {
                   // A StageState is built just to read the hour the clock menu starts from, so
                   // the text follows the real initial value. The hour is padded to two digits: 7
                   // is written as 07.
                   char text[4];
                   std::snprintf(text, sizeof text, "%02d", static_cast<int>(lumaset::StageState(nullptr).clockHour));
                   return std::string(text);
                 }()},
                {"groups", inWords(lumaset::kGroupCount)},
                {"weathers", weatherNames()},
                {"firstWeather", lowerCase(highlighted(lumaset::weatherTexts[0].key))},
                {"nextWeatherText", shownText(lumaset::weatherTexts[1].key)},
                {"lowestLevel", number(lumaset::kLowestPlayerLevel)},
                {"highestLevel", number(lumaset::kHighestPlayerLevel)}};
  // Without a matching car menu these four fields are left out, and a text that names one of them
  // keeps its braces. That makes a wrong pairing of row and text visible.
  if (argument < std::size(lumaset::carMenus)) {
    const lumaset::CarMenu& menu = lumaset::carMenus[argument];
    fields.push_back({"menuSlot", number(static_cast<std::int64_t>(menu.slot))});
    fields.push_back({"menuList", menu.list == lumaset::CarList::a ? "A" : "B"});
    fields.push_back({"lowest", number(menu.lowest)});
    fields.push_back({"highest", number(menu.highest)});
  }
  fields.push_back({"car", number(test.argument)});
  return fields;
}

Fields blockFields(const chords::ModifierBlock& block) {
  // Offers the group and the car to every block, whichever of them the block uses; its text picks.
  // The group's number is its size too.
  return {{"group", number(block.group)},
          {"ped", ordinal(block.ped)},
          {"size", inWords(block.group)},
          {"car", number(block.car)}};
}

Fields actorKeyFields(const chords::ActorKeyRow& row) {
  return {{"a", number(row.a)},
          {"b", number(row.b)},
          {"time", duration(row.b)},
          {"onOff", onOff(row.b)}};
}

Fields group4KeyFields(const chords::Group4KeyRow& row) {
  const auto peds = static_cast<std::int32_t>(lumaset::kMaxGroupSize);
  return {{"a", number(row.a)},
          {"next", number(row.a % peds + 1)},
          {"time", duration(row.b)},
          {"onOff", onOff(row.a)},
          {"size", inWords(lumaset::kMaxGroupSize)}};
}

// The key that steps a car's speed up, which the speed rows' texts name.
constexpr Key speedUpKey() {
  for (const cars::CarKeyRow& row : cars::carControlTable)
    if (row.op == cars::CarOp::speedUp) return row.key;
  // Reached only if no row steps the speed up; nameOnKeyboard is then asked for the
  // value-initialised key.
  return Key{};
}

Fields carKeyFields(const cars::CarKeyRow& row) {
  // These fields go to every car row, needed or not. The texts are those of car 1, and the fastest
  // step is whatever stands last in speedTexts, so an added step is picked up without a change
  // here.
  Fields fields{{"value", number(row.value)},
                {"speeds", number(static_cast<std::int64_t>(cars::kSpeedSteps))},
                {"slowest", shownText(cars::speedTexts[0].car1.key)},
                {"speedNames", speedNames()},
                {"slowestName", highlighted(cars::speedTexts[0].car1.key)},
                {"fastestName", highlighted(std::end(cars::speedTexts)[-1].car1.key)},
                {"faster", std::string(nameOnKeyboard(speedUpKey()))}};
  // A row without a confirming text gets no such field, so {confirms} in its doc would stay
  // visible with its braces.
  if (row.confirms != nullptr) fields.push_back({"confirms", shownText(row.confirms->car1.key)});
  return fields;
}

Fields plainChordFields(const chords::PlainChord& chord) {
  return {{"a", number(chord.a)},
          {"ped", ordinal(static_cast<std::size_t>(chord.a))},
          {"onOff", onOff(chord.b)},
          {"wait", duration(chords::kModelUseWaitMs)}};
}

// Keyboards that lack a key the stage reads, or that send two keys for one.
constexpr std::string_view kKeyboards =
    "On many keyboards the AltGr key, right of the space bar, sends LEFT CTRL together with RIGHT ALT. Held "
    "with a key, it counts as LEFT CTRL while group 2 is complete, and as RIGHT ALT only while group 2 is not; "
    "hold LEFT CTRL for group 2's first actor, and for group 3's first actor delete group 2 first, or use a "
    "keyboard with a right ALT key of its own.\n"
    "\n"
    "A keyboard without INSERT, HOME or END (many laptops) mostly has them on other keys, reached with its Fn "
    "key: hold Fn as well, as the key's second label shows. On a numeric keypad with NUM LOCK off, 0 is INSERT, "
    "7 is HOME, 1 is END and the decimal point is DELETE. Either way, Lumaset sees the key it reads.";

// Each table of keys with its KeyDocs, appended to the list in table order.
void addChord(std::vector<ListedChord>& out, const KeyDoc& doc, std::vector<Key> keys, const Fields& fields = {}) {
  if (doc.does != nullptr) out.push_back({doc.heading, Form::chord, std::move(keys), filled(doc.does, fields), {}, {}});
}

void addMainLoop(std::vector<ListedChord>& out, HeldTimes times) {
  for (std::size_t row = 0; row < std::size(lumaset::passTests); ++row) {
    const lumaset::Chord& chord = lumaset::passTests[row].chord;
    const KeyDoc& doc = lumaset::passTestDocs[row];
    if (doc.does == nullptr) continue;
    std::string does = filled(doc.does, passTestFields(lumaset::passTests[row]));
    if (times == HeldTimes::told)
      does = withHeldTime(std::move(does), {lumaset::stage_lines::Deed::chord, chord.first, chord.second});
    out.push_back({doc.heading, Form::chord, {chord.first, chord.second}, std::move(does), {}, {}});
  }
}

void addMenuKeys(std::vector<ListedChord>& out) {
  // Each menu key is listed as a chord of one key. No fields are passed, so a brace in these docs
  // would be printed as it stands.
  for (std::size_t row = 0; row < std::size(lumaset::menuKeys); ++row)
    addChord(out, lumaset::menuKeyDocs[row], {lumaset::menuKeys[row]});
}

void addTutorial(std::vector<ListedChord>& out) { addChord(out, lumaset::kTutorialSkipDoc, {lumaset::kTutorialSkipKey}); }

void addModifierBlocks(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(chords::modifierBlocks); ++row) {
    const KeyDoc& doc = chords::modifierBlockDocs[row];
    out.push_back({doc.heading, Form::block, {chords::modifierBlocks[row].modifier},
                   filled(doc.does, blockFields(chords::modifierBlocks[row])), {}, {}});
  }
}

// The modifiers of the blocks that read a key of the given kind; a row kept to block 1 is read
// under the blocks of the left SHIFT step only.
std::vector<Key> modifiersReading(chords::BlockKeys keys, bool block1Only = false) {
  std::vector<Key> modifiers;
  // Counts from one to match the block numbers in kLeftShiftBlock, whose first and last are both
  // included; the array index is therefore n - 1.
  for (std::size_t n = 1; n <= std::size(chords::modifierBlocks); ++n) {
    const chords::ModifierBlock& block = chords::modifierBlocks[n - 1];
    const bool inBlock1 = n >= chords::kLeftShiftBlock.first && n <= chords::kLeftShiftBlock.last;
    // The result follows the order of the block table. quickLine relies on this, because it
    // compares whole lists of modifiers to find keys that are read alike.
    if (block.keys == keys && (!block1Only || inBlock1)) modifiers.push_back(block.modifier);
  }
  return modifiers;
}

// The modifiers by name, the last after " or ": "HOME or END".
std::string eitherOf(const std::vector<Key>& modifiers) {
  std::string out;
  // One modifier stands alone, two give "HOME or END", and with three or more the earlier ones are
  // separated by commas. An empty list gives an empty string.
  for (std::size_t i = 0; i < modifiers.size(); ++i)
    out += (i == 0 ? "" : i + 1 == modifiers.size() ? " or " : ", ") + std::string(nameOnKeyboard(modifiers[i]));
  return out;
}

void addBlockKey(std::vector<ListedChord>& out, const KeyDoc& doc, Key key, std::string does,
                 std::vector<Key> heldWith, std::vector<Cmd> commands = {}) {
  out.push_back({doc.heading, Form::blockKey, {key}, std::move(does), std::move(heldWith), std::move(commands)});
}

// A key of the actor blocks that fewer blocks read than the others says so first.
void addActorKeys(std::vector<ListedChord>& out) {
  const std::size_t actorBlocks = modifiersReading(chords::BlockKeys::actor).size();
  for (std::size_t row = 0; row < std::size(chords::actorActionTable); ++row) {
    const KeyDoc& doc = chords::actorActionDocs[row];
    if (doc.does == nullptr) continue;
    const chords::ActorKeyRow& keyRow = chords::actorActionTable[row];
    std::vector<Key> heldWith =
        modifiersReading(chords::BlockKeys::actor, keyRow.condition == chords::Condition::group1Only);
    const std::string only = heldWith.size() < actorBlocks ? eitherOf(heldWith) + " only: " : std::string();
    addBlockKey(out, doc, keyRow.key, only + filled(doc.does, actorKeyFields(keyRow)), std::move(heldWith),
                commandsNamedFor(keyRow.op));
  }
}

void addGroup4Keys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(chords::group4ActionTable); ++row) {
    const KeyDoc& doc = chords::group4ActionDocs[row];
    const chords::Group4KeyRow& keyRow = chords::group4ActionTable[row];
    addBlockKey(out, doc, keyRow.key, filled(doc.does, group4KeyFields(keyRow)),
                modifiersReading(chords::BlockKeys::group4), commandsNamedFor(keyRow.op));
  }
}

void addCarKeys(std::vector<ListedChord>& out) {
  for (std::size_t row = 0; row < std::size(cars::carControlTable); ++row) {
    const KeyDoc& doc = cars::carControlDocs[row];
    const cars::CarKeyRow& keyRow = cars::carControlTable[row];
    // One entry covers both cars, since the modifiers found for car blocks are stored together in
    // heldWith.
    addBlockKey(out, doc, keyRow.key, filled(doc.does, carKeyFields(keyRow)), modifiersReading(chords::BlockKeys::car));
  }
}

void addPlainChords(std::vector<ListedChord>& out, HeldTimes times) {
  for (std::size_t row = 0; row < std::size(chords::plainChords); ++row) {
    const chords::PlainChord& plain = chords::plainChords[row];
    const KeyDoc& doc = chords::plainChordDocs[row];
    std::string does = filled(doc.does, plainChordFields(plain));
    if (times == HeldTimes::told) does = withHeldTime(std::move(does), blockChord(plain.chord.first, plain.chord.second));
    out.push_back({doc.heading, Form::chord, {plain.chord.first, plain.chord.second}, std::move(does), {},
                   commandsNamedFor(plain.op)});
  }
}

// A block's key whose time differs from its heading's common one says so, for the modifiers it
// differs with: all of them ("Held, it acts again ..."), or some ("Held with LEFT SHIFT, ...").
void addKeyTimes(std::vector<ListedChord>& listed) {
  for (std::size_t h = 0; h < lumaset::kKeyHeadingCount; ++h) {
    const auto heading = static_cast<KeyHeading>(h);
    const std::optional<Frames> common = commonTime(heading, listed);
    if (!common) continue;
    for (ListedChord& chord : listed) {
      if (chord.heading != heading || chord.form != Form::blockKey) continue;
      std::vector<std::pair<Frames, std::vector<Key>>> other;
      for (const Key modifier : chord.heldWith) {
        const ChordRepeat* repeat = repeatOf(blockChord(modifier, chord.keys[0]));
        if (repeat == nullptr || repeat->frames == *common) continue;
        auto same = std::find_if(other.begin(), other.end(), [&](const auto& o) { return o.first == repeat->frames; });
        if (same == other.end()) same = other.insert(other.end(), {repeat->frames, {}});
        same->second.push_back(modifier);
      }
      for (const auto& [frames, modifiers] : other)
        chord.does += " " + heldSentence(frames, modifiers.size() == chord.heldWith.size() ? "" : eitherOf(modifiers));
    }
  }
}

// What a heading of blocks says of their time, after its introduction.
std::string heldIntro(KeyHeading heading, const std::vector<ListedChord>& listed) {
  const std::optional<Frames> common = commonTime(heading, listed);
  if (!common) return {};
  const bool others = std::any_of(listed.begin(), listed.end(), [&](const ListedChord& chord) {
    return chord.heading == heading && chord.form == Form::blockKey && chord.does.find(" Held") != std::string::npos;
  });
  return " Held, a chord of this list acts again " + everyTime(*common) + (others ? ", unless its key says otherwise." : ".");
}

// Each modifier block stands under the heading of its keys.
constexpr bool blocksShareTheirKeysHeadings() {
  // gameKeysText gathers entries by heading alone, so a block with another heading than its keys
  // would be printed in a section away from them. The first doc of each key table stands for that
  // table's heading.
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

// Whether the word at `at` is a unit of time that stays with the number before it ("0.58 s",
// "60 fps").
bool unitAt(std::string_view text, std::size_t at) {
  for (const std::string_view unit : {"s", "fps"}) {
    if (text.substr(at, unit.size()) != unit) continue;
    const std::size_t after = at + unit.size();
    if (after == text.size() || text[after] == ' ' || text[after] == ',' || text[after] == '.') return true;
  }
  return false;
}

// The words of a text in lines of at most width characters, the first after `first` and the
// others after `indent`.
void wrap(std::string& out, std::string_view text, std::string_view first, std::size_t indent,
          std::size_t width = kLineWidth) {
  std::string line(first);
  bool empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    if (end < text.size() && unitAt(text, end + 1)) end = std::min(text.find(' ', end + 1), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!empty && line.size() + 1 + word.size() > width) {
      std::replace(line.begin(), line.end(), kHeldSpace, ' ');
      out += line + "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  std::replace(line.begin(), line.end(), kHeldSpace, ' ');
  out += line + "\n";
}

void paragraphs(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at <= text.size()) {
    // Only a blank line separates paragraphs. A single line break would be left inside a word by
    // wrap, which splits at spaces alone, and would upset its count of the width.
    const std::size_t end = std::min(text.find("\n\n", at), text.size());
    // The blank line goes before each paragraph but the first, so the text neither starts with one
    // nor gains one at its end.
    if (at > 0) out += "\n";
    wrap(out, text.substr(at, end - at), "", 0);
    at = end + 2;
  }
}

void title(std::string& out, std::string_view text, char underline) {
  // The underline has one character per byte of the title, which matches its width as long as
  // titles are ASCII.
  out += std::string(text) + "\n" + std::string(text.size(), underline) + "\n";
}

std::string chordName(const ListedChord& chord) {
  std::string name;
  for (const Key key : chord.keys) name += (name.empty() ? "" : " + ") + std::string(nameOnKeyboard(key));
  // A block's own entry stands for the modifier with whichever of its keys is pressed, so the
  // placeholder kAnyKey takes the place of the second key.
  if (chord.form == Form::block) name += " + " + std::string(kAnyKey);
  return name;
}

void chordLine(std::string& out, const ListedChord& chord) {
  std::string lead = "  " + chordName(chord);
  // At least two spaces must separate the name from its text. A name too long for that gets a line
  // to itself, and the text starts on the next line at the same column as the others.
  if (lead.size() + 2 > kTextColumn) {
    out += lead + "\n";
    lead.clear();
  }
  // Pads with spaces up to the column; nothing is cut off, because a longer lead has just been
  // cleared.
  lead.resize(kTextColumn, ' ');
  wrap(out, chord.does, lead, kTextColumn);
}

// A heading's chords on a line or two: its chords by name, then each set of modifiers with the
// keys they read, so that a key only some of them read stands with those alone.
std::string quickLine(KeyHeading heading, const std::vector<ListedChord>& listed) {
  struct Held {
    std::vector<Key> modifiers;
    std::vector<std::string> keys;
  };
  std::vector<std::string> plain;
  std::vector<Held> held;
  // Several rows may read the same chord under different conditions; the quick line names it once,
  // at the place where it first occurs.
  auto addOnce = [](std::vector<std::string>& into, std::string name) {
    if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(std::move(name));
  };
  for (const ListedChord& chord : listed) {
    // Blocks are passed over because their modifiers reach the line through heldWith of the keys
    // they read.
    if (chord.heading != heading || chord.form == Form::block) continue;
    if (chord.form == Form::chord) {
      addOnce(plain, chordName(chord));
      continue;
    }
    // The lists must match in order as well as in content. They do for keys read by the same
    // blocks, as modifiersReading builds them all in table order.
    auto same = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.modifiers == chord.heldWith; });
    // The iterator is taken from insert, since growing the vector can invalidate the earlier one.
    if (same == held.end()) same = held.insert(held.end(), Held{chord.heldWith, {}});
    addOnce(same->keys, chordName(chord));
  }
  std::vector<std::string> parts;
  if (!plain.empty()) parts.push_back(joined(plain, ", "));
  // The modifiers are written once in front of all their keys: two modifiers and two keys give
  // "HOME or END + X, Y".
  for (const Held& h : held) parts.push_back(eitherOf(h.modifiers) + " + " + joined(h.keys, ", "));
  return joined(parts, "; ");
}

// One screen that names every chord under its heading; the sections below tell what each does.
// A chord's name never breaks across lines: its spaces are held apart until the line is wrapped.
void quickReference(std::string& out, const std::vector<ListedChord>& listed) {
  title(out, "QUICK REFERENCE", '-');
  for (const HeadingText& heading : kHeadings) {
    std::string items = quickLine(heading.heading, listed);
    for (std::size_t at = 0; (at = items.find(' ', at)) != items.npos; ++at)
      if (at == 0 || items[at - 1] != ',') items[at] = kHeldSpace;
    std::string lines;
    wrap(lines, items, std::string(heading.title) + ":" + kHeldSpace, kQuickIndent);
    out += lines;
  }
}

// The commands' numbers, apart from what a player reads: under each heading's title, each command
// with the chords that issue it, in the order they first come.
constexpr std::string_view kScriptsIntro =
    "The numbers of the game's script commands that the chords above issue, for those who know the game's "
    "scripts; a player can pass this by. Under each heading, each command with the chords that issue it.";

void scriptsSection(std::string& out, const std::vector<ListedChord>& listed) {
  title(out, kScriptsTitle, '-');
  wrap(out, kScriptsIntro, "", 0);
  for (const HeadingText& heading : kHeadings) {
    std::vector<std::pair<Cmd, std::vector<std::string>>> issued;
    for (const ListedChord& chord : listed) {
      if (chord.heading != heading.heading) continue;
      for (const Cmd command : chord.commands) {
        auto same = std::find_if(issued.begin(), issued.end(), [&](const auto& i) { return i.first == command; });
        if (same == issued.end()) same = issued.insert(issued.end(), {command, {}});
        std::string name = chordName(chord);
        std::replace(name.begin(), name.end(), ' ', kHeldSpace);
        same->second.push_back(std::move(name));
      }
    }
    if (issued.empty()) continue;
    out += "\n" + std::string(heading.title) + "\n";
    for (const auto& [command, names] : issued) {
      std::string lead = "  " + opcode(command);
      lead.resize(kTextColumn, ' ');
      wrap(out, joined(names, ", "), lead, kTextColumn);
    }
  }
}

}  // namespace

std::string_view keyboardName(Key key) { return nameOnKeyboard(key); }

// Indexes directly without a range check, so the heading must be a real enumerator;
// everyHeadingInOrder makes its value the right row.
std::string_view headingTitle(KeyHeading heading) { return kHeadings[static_cast<std::size_t>(heading)].title; }

std::vector<ListedChord> chordsToList(HeldTimes times) {
  std::vector<ListedChord> listed;
  addMainLoop(listed, times);
  addMenuKeys(listed);
  addModifierBlocks(listed);
  addActorKeys(listed);
  addGroup4Keys(listed);
  addCarKeys(listed);
  addPlainChords(listed, times);
  addTutorial(listed);
  std::stable_sort(listed.begin(), listed.end(),
                   [](const ListedChord& a, const ListedChord& b) { return a.heading < b.heading; });
  if (times == HeldTimes::told) addKeyTimes(listed);
  return listed;
}

std::vector<lumaset::Cmd> commandsNamedFor(chords::ActorOp op) {
  // Returns a list although there is one command, so that callers can treat the three overloads
  // alike.
  return {kActorOpCommands[static_cast<std::size_t>(op)].command};
}

std::vector<lumaset::Cmd> commandsNamedFor(chords::Group4Op op) {
  const Cmd first = kGroup4OpCommands[static_cast<std::size_t>(op)].command;
  // The one operation whose text can name two commands, through {op} and {op2}; both are reported
  // in that order.
  if (op == chords::Group4Op::eachSettings009C0319) return {first, kGroup4SecondSetting};
  return {first};
}

std::vector<lumaset::Cmd> commandsNamedFor(chords::PlainOp op) {
  return {kPlainOpCommands[static_cast<std::size_t>(op)].command};
}

std::string gameKeysText() {
  std::string out;
  title(out, "Lumaset " LUMASET_VERSION ": GAME KEYS", '=');
  out += "\n";
  paragraphs(out, filled(kIntro, {{"heldRange", heldRange()}}));
  const std::vector<ListedChord> listed = chordsToList();
  out += "\n\n";
  quickReference(out, listed);
  out += "\n";
  paragraphs(out, kKeyboards);
  for (const HeadingText& heading : kHeadings) {
    out += "\n\n";
    title(out, heading.title, '-');
    if (!heading.intro.empty()) {
      wrap(out, filled(heading.intro, headingFields()) + heldIntro(heading.heading, listed), "", 0);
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
  out += "\n\n";
  scriptsSection(out, listed);
  return out;
}

}  // namespace keyref
