// The GAME KEYS text read back as a user reads it: the chords it lists must be exactly the chords
// of the stage's key tables, each once, and the text must keep the form the reader relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/custom_texts.h"
#include "stage/car_control_table.h"
#include "stage/car_menu_table.h"
#include "stage/chord_tables.h"
#include "stage/global_chords.h"
#include "stage/main_loop_table.h"
#include "stage/stage_ops.h"
#include "stage/stage_script.h"
#include "tools/held_chords.h"
#include "tools/key_reference.h"

namespace {

using lumaset::Key;
using Chord = std::vector<Key>;
namespace blocks = lumaset::chord_tables;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<Key> keyNamed(const std::string& name) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (keyref::keyboardName(row.key) == name) return row.key;
  return std::nullopt;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    parts.push_back(text.substr(at, end - at));
    at = end + separator.size();
  }
  return parts;
}

struct Listed {
  std::string heading;
  Chord chord;
  std::string line;
};

// One heading's lines as a reader takes them: its chords, its modifier blocks ("LEFT SHIFT +
// key") and the keys they are held with, a key's "LEFT SHIFT only:" keeping it to that one.
class HeadingReader {
 public:
  explicit HeadingReader(std::string heading) : heading_(std::move(heading)) {}

  void read(const std::string& line) {
    const std::string name = line.substr(2, line.find("  ", 2) - 2);
    const std::string text = line.size() > keyref::kTextColumn ? line.substr(keyref::kTextColumn) : "";
    std::vector<std::string> names = split(name, " + ");
    const bool block = names.size() > 1 && names.back() == keyref::kAnyKey;
    if (block) names.pop_back();
    Chord chord;
    for (const std::string& n : names) {
      const std::optional<Key> key = keyNamed(n);
      EXPECT_TRUE(key) << "no key is called \"" << n << "\" in: " << line;
      if (key) chord.push_back(*key);
    }
    if (block) return modifiers_.push_back(chord.front());
    const std::size_t only = text.find(" only: ");
    const std::optional<Key> onlyWith = only == std::string::npos ? std::nullopt : keyNamed(text.substr(0, only));
    single_.push_back({chord, onlyWith, line});
  }

  void addTo(std::vector<Listed>& listed) const {
    for (const Single& s : single_) {
      if (modifiers_.empty()) {
        listed.push_back({heading_, s.chord, s.line});
        continue;
      }
      for (const Key modifier : modifiers_)
        if (!s.onlyWith || *s.onlyWith == modifier) listed.push_back({heading_, {modifier, s.chord.front()}, s.line});
    }
  }

 private:
  struct Single {
    Chord chord;
    std::optional<Key> onlyWith;
    std::string line;
  };
  std::string heading_;
  std::vector<Key> modifiers_;
  std::vector<Single> single_;
};

// Every chord the text lists, under the heading it stands beneath.
std::vector<Listed> readBack(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  std::vector<Listed> listed;
  std::optional<HeadingReader> heading;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The closing section lists the commands' numbers, no chords of its own.
    if (line == keyref::kScriptsTitle) break;
    if (i + 1 < lines.size() && !line.empty() && lines[i + 1] == std::string(line.size(), '-')) {
      if (heading) heading->addTo(listed);
      heading.emplace(line);
    }
    if (heading && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') heading->read(line);
  }
  if (heading) heading->addTo(listed);
  return listed;
}

// The chords of the tables themselves, rows that repeat a chord and rows without one included.
std::set<Chord> chordsOfTheTables() {
  std::set<Chord> chords;
  for (const lumaset::PassTest& test : lumaset::passTests)
    if (lumaset::virtualKey(test.chord.first) != 0) chords.insert({test.chord.first, test.chord.second});
  for (const Key key : lumaset::menuKeys) chords.insert({key});
  chords.insert({lumaset::kTutorialSkipKey});
  for (const blocks::ModifierBlock& block : blocks::modifierBlocks) {
    const bool block1 = &block == &blocks::modifierBlocks[0];
    switch (block.keys) {
      case blocks::BlockKeys::actor:
        for (const blocks::ActorKeyRow& row : blocks::actorActionTable)
          if (block1 || row.condition != blocks::Condition::group1Only) chords.insert({block.modifier, row.key});
        break;
      case blocks::BlockKeys::group4:
        for (const blocks::Group4KeyRow& row : blocks::group4ActionTable) chords.insert({block.modifier, row.key});
        break;
      case blocks::BlockKeys::car:
        for (const auto& row : lumaset::car_control_table::carControlTable) chords.insert({block.modifier, row.key});
        break;
    }
  }
  for (const blocks::PlainChord& plain : blocks::plainChords) chords.insert({plain.chord.first, plain.chord.second});
  return chords;
}

TEST(GameKeys, ListsEveryChordOfTheTablesOnceAndNoOther) {
  const std::vector<Listed> listed = readBack(keyref::gameKeysText());
  std::set<Chord> seen;
  for (const Listed& l : listed) EXPECT_TRUE(seen.insert(l.chord).second) << "listed twice: " << l.line;
  EXPECT_EQ(seen, chordsOfTheTables());
}

// The quick reference read back: each heading's line, its continuations joined on. A part
// between "; " in which more than one item holds " + " lists chords by name; otherwise its
// items before the one with " + " and that one's left side are modifiers ("A, B or C + X"), its
// right side and the items after it the keys they read; a part without " + " lists keys alone.
std::set<std::pair<std::string, Chord>> readQuickReference(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  auto at = std::find(lines.begin(), lines.end(), "QUICK REFERENCE");
  EXPECT_NE(at, lines.end()) << "no quick reference";
  std::vector<std::string> entries;
  for (at += at == lines.end() ? 0 : 2; at != lines.end() && !at->empty(); ++at) {
    if (at->rfind(std::string(keyref::kQuickIndent, ' '), 0) == 0 && !entries.empty())
      entries.back() += " " + at->substr(keyref::kQuickIndent);
    else
      entries.push_back(*at);
  }
  auto keysOf = [](const std::string& names, const std::string& separator) {
    Chord keys;
    for (const std::string& name : split(names, separator)) {
      const std::optional<Key> key = keyNamed(name);
      EXPECT_TRUE(key) << "no key is called \"" << name << "\" in the quick reference";
      if (key) keys.push_back(*key);
    }
    return keys;
  };
  std::set<std::pair<std::string, Chord>> listed;
  for (const std::string& entry : entries) {
    const std::size_t colon = entry.find(": ");
    EXPECT_NE(colon, std::string::npos) << entry;
    if (colon == std::string::npos) continue;
    const std::string heading = entry.substr(0, colon);
    for (const std::string& part : split(entry.substr(colon + 2), "; ")) {
      const std::vector<std::string> items = split(part, ", ");
      auto isChord = [](const std::string& item) { return item.find(" + ") != std::string::npos; };
      const auto chordsIn = std::count_if(items.begin(), items.end(), isChord);
      if (chordsIn != 1) {
        for (const std::string& item : items) EXPECT_TRUE(listed.insert({heading, keysOf(item, " + ")}).second) << item;
        continue;
      }
      Chord modifiers, keys;
      bool held = false;
      for (const std::string& item : items) {
        const std::size_t plus = item.find(" + ");
        if (plus == std::string::npos) {
          const Chord one = keysOf(item, " or ");
          (held ? keys : modifiers).insert((held ? keys : modifiers).end(), one.begin(), one.end());
          continue;
        }
        for (const Key m : keysOf(item.substr(0, plus), " or ")) modifiers.push_back(m);
        keys.push_back(keysOf(item.substr(plus + 3), " + ").front());
        held = true;
      }
      for (const Key m : modifiers)
        for (const Key k : keys) EXPECT_TRUE(listed.insert({heading, {m, k}}).second) << keyref::keyboardName(k);
    }
  }
  return listed;
}

// The quick reference names exactly the chords the sections below list, each under the same
// heading: no chord a table does not hold, such as a key of block 1 with another modifier.
TEST(GameKeys, QuickReferenceNamesTheChordsOfTheTablesUnderTheirHeadings) {
  const std::string text = keyref::gameKeysText();
  std::set<std::pair<std::string, Chord>> below;
  std::set<Chord> chords;
  for (const Listed& l : readBack(text)) {
    below.insert({l.heading, l.chord});
    chords.insert(l.chord);
  }
  ASSERT_EQ(chords, chordsOfTheTables());
  EXPECT_EQ(readQuickReference(text), below);
}

TEST(GameKeys, ListsEachChordUnderTheHeadingItsTableGives) {
  std::map<Chord, std::string> headings;
  for (const Listed& l : readBack(keyref::gameKeysText())) headings[l.chord] = l.heading;
  const std::vector<std::pair<Chord, std::string>> cases = {
      {{Key::insert, Key::t}, "GLOBAL KEYS"},
      {{Key::del, Key::back}, "GLOBAL KEYS"},
      {{Key::insert, Key::digit3}, "ACTOR GROUPS"},
      {{Key::del, Key::digit7}, "CARS"},
      {{Key::insert, Key::c}, "THE DUMMY ACTOR AND THE PLAYER'S MODEL"},
      {{Key::insert, Key::s}, "THE DUMMY ACTOR AND THE PLAYER'S MODEL"},
      {{Key::pageDown}, "IN EVERY MENU"},
      {{Key::leftShift, Key::f6}, "ACTORS OF GROUPS 1 TO 3"},
      {{Key::rightShift, Key::period}, "ACTORS OF GROUPS 1 TO 3"},
      {{Key::tab, Key::f4}, "GROUP 4"},
      {{Key::end, Key::p}, "DRIVING THE CARS"},
      {{Key::tab, Key::n}, "THE CAMERA, THE PLAYER AND GROUP 2"},
      {{Key::c, Key::space}, "THE CAMERA, THE PLAYER AND GROUP 2"},
      {{Key::space}, "THE MINI-TUTORIAL"},
  };
  for (const auto& [chord, heading] : cases)
    EXPECT_EQ(headings[chord], heading) << keyref::keyboardName(chord[0]) << " + ...";
}

TEST(GameKeys, KeepsItsForm) {
  const std::string text = keyref::gameKeysText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.substr(text.size() - 2), "\n\n") << "blank lines at the end";
  EXPECT_EQ(text.substr(0, text.find('\n')), "Lumaset " LUMASET_VERSION ": GAME KEYS");
  for (const std::string& line : linesOf(text)) {
    EXPECT_LE(line.size(), keyref::kLineWidth) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing space: " << line;
    // A continuation lines up with the text of its chord, or of its heading's quick reference.
    if (line.size() > keyref::kTextColumn && line.compare(0, 3, "   ") == 0) {
      EXPECT_TRUE(line.find_first_not_of(' ') == keyref::kTextColumn || line.find_first_not_of(' ') == keyref::kQuickIndent)
          << line;
    }
  }
}

// A chord's text is its table's KeyDoc, word for word, however it is wrapped, under its heading.
TEST(GameKeys, TellsEachChordInItsKeyDocsWords) {
  const std::vector<std::string> lines = linesOf(keyref::gameKeysText());
  for (const keyref::ListedChord& chord : keyref::chordsToList()) {
    std::string name;
    for (const Key key : chord.keys) name += (name.empty() ? "" : " + ") + std::string(keyref::keyboardName(key));
    if (chord.form == keyref::Form::block) name += " + " + std::string(keyref::kAnyKey);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != keyref::headingTitle(chord.heading)) ++i;
    while (i < lines.size() && lines[i].rfind("  " + name + "  ", 0) != 0 && lines[i] != "  " + name) ++i;
    ASSERT_LT(i, lines.size()) << name << " under " << keyref::headingTitle(chord.heading);
    std::string told = lines[i] == "  " + name ? "" : lines[i].substr(keyref::kTextColumn);
    while (++i < lines.size() && lines[i].compare(0, keyref::kTextColumn, std::string(keyref::kTextColumn, ' ')) == 0)
      told += (told.empty() ? "" : " ") + lines[i].substr(keyref::kTextColumn);
    EXPECT_EQ(told, chord.does) << name;
  }
}

// Every KeyDoc text, as its table gives it, before keyref fills in the row's values.
std::vector<std::string> keyDocTexts() {
  std::vector<std::string> texts;
  auto add = [&](const auto& docs) {
    for (const lumaset::KeyDoc& doc : docs)
      if (doc.does != nullptr) texts.emplace_back(doc.does);
  };
  add(lumaset::passTestDocs);
  add(lumaset::menuKeyDocs);
  add(blocks::modifierBlockDocs);
  add(blocks::actorActionDocs);
  add(blocks::group4ActionDocs);
  add(lumaset::car_control_table::carControlDocs);
  add(blocks::plainChordDocs);
  texts.emplace_back(lumaset::kTutorialSkipDoc.does);
  return texts;
}

// The numbers of GAME KEYS come from the rows: a KeyDoc names them in braces, and a figure it
// holds itself can only name a group or a car slot ("group 2", "Car 1"), never an action, a
// time, a model, a command or a speed. So a changed row changes the file, and the check that the
// committed file is keyref's output fails until the file follows.
TEST(GameKeys, TypesNoNumberOfARowByHand) {
  for (const std::string& text : keyDocTexts()) {
    std::string bare;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '{') {
        bare += text[at];
        continue;
      }
      at = text.find('}', at);
      ASSERT_NE(at, std::string::npos) << "an unclosed brace in: " << text;
      bare += '#';
    }
    EXPECT_EQ(bare.find("0x"), std::string::npos) << "a command's opcode typed by hand in: " << text;
    for (std::size_t at = 0; at < bare.size(); ++at) {
      if (bare[at] < '0' || bare[at] > '9' || (at > 0 && bare[at - 1] >= '0' && bare[at - 1] <= '9')) continue;
      const std::string before = bare.substr(0, at);
      const bool slot = before.ends_with("group ") || before.ends_with("Group ") || before.ends_with("car ") ||
                        before.ends_with("Car ");
      EXPECT_TRUE(slot) << "a number typed by hand at \"" << bare.substr(at) << "\" in: " << text;
    }
  }
}

// The word between a custom text's colour token and "~h~", as the host highlights it.
std::string highlightedIn(const char* key) {
  std::string text;
  for (const char16_t* c = lumaset::lookupCustomText(key); *c != u'\0'; ++c) text += static_cast<char>(*c);
  const std::size_t start = text.find('~') + 3;
  return text.substr(start, text.find("~h~", start) - start);
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text without its placeholders, each word between spaces.
std::string wordsOf(const std::string& text) {
  std::string words = " ";
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '{') at = text.find('}', at);
    else words += std::isalpha(static_cast<unsigned char>(text[at])) ? text[at] : ' ';
  }
  return words + " ";
}

// Names and counts that a table holds come from it too: the weathers, the speed steps (in the
// capitals of their texts) and the number of groups, so a KeyDoc that retyped them would not
// follow the table.
TEST(GameKeys, TypesNoNameOrCountATableHolds) {
  std::vector<std::string> anyCase, capitals;
  for (const lumaset::TextKey& text : lumaset::weatherTexts)
    anyCase.push_back(" " + lowered(highlightedIn(text.key)) + " ");
  for (const auto& texts : lumaset::car_control_table::speedTexts)
    capitals.push_back(" " + highlightedIn(texts.car1.key) + " ");
  const char* const kCounts[] = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
  ASSERT_LT(lumaset::kGroupCount, std::size(kCounts));
  anyCase.push_back(std::string(" ") + kCounts[lumaset::kGroupCount] + " ");
  for (const std::string& text : keyDocTexts()) {
    const std::string words = wordsOf(text);
    for (const std::string& name : anyCase)
      EXPECT_EQ(lowered(words).find(name), std::string::npos) << "\"" << name << "\" in: " << text;
    for (const std::string& name : capitals)
      EXPECT_EQ(words.find(name), std::string::npos) << "\"" << name << "\" in: " << text;
  }
  // The file as a reader reads it, its lines run together.
  std::string file;
  for (const char c : keyref::gameKeysText())
    if (!(c == ' ' || c == '\n') || (!file.empty() && file.back() != ' ')) file += c == '\n' ? ' ' : c;
  EXPECT_NE(file.find("Next weather: sunny, cloudy, rainy, foggy, extra sunny, stormy, and round to sunny"),
            std::string::npos);
  EXPECT_NE(file.find("One speed step faster: SLOW, MEDIUM SLOW, MEDIUM, FAST, FASTER, FASTEST"), std::string::npos);
  EXPECT_NE(file.find("Up to ten actors in four groups: group 1 holds one actor, group 2 two, group 3 three and"),
            std::string::npos);
}

TEST(GameKeys, FillsEveryValueTheKeyDocsName) {
  const std::string text = keyref::gameKeysText();
  EXPECT_EQ(text.find('{'), std::string::npos) << text.substr(text.find('{'), 60);
  EXPECT_EQ(text.find('}'), std::string::npos);
}

// The row's values as the file tells them, a few of each kind.
TEST(GameKeys, TellsTheRowsValues) {
  const std::string text = keyref::gameKeysText();
  const blocks::ActorKeyRow& h = blocks::actorActionTable[15];
  ASSERT_EQ(h.key, Key::h);
  const lumaset::CarMenu& car1A = lumaset::carMenus[0];
  for (const std::string& told : {
           "  H                   Action " + std::to_string(h.a) + ", for " + std::to_string(h.b / 1000) + " seconds.",
           "Car 1 from list A, models " + std::to_string(car1A.lowest) + " to " + std::to_string(car1A.highest),
           std::string("  B                   An order of the game's."),
           std::string("  PAGE UP             Action 32, for a moment (1 ms)."),
           std::string("  Q                   NORMAL driving: \"Car 1 set to NORMAL driving.\""),
           std::string("  P + F6              Your model 258 off, after half a second."),
       })
    EXPECT_NE(text.find(told), std::string::npos) << told;
}

// A player reads words only: the numbers of the game's commands stand in the closing section
// alone, each with the chords that issue it, as keyref's list of each operation's commands has
// them (which KeyrefCommandsTest holds to what the stage issues).
TEST(GameKeys, GivesTheCommandsNumbersInItsClosingSectionOnly) {
  const std::string text = keyref::gameKeysText();
  const std::size_t closing = text.find(std::string(keyref::kScriptsTitle) + "\n");
  ASSERT_NE(closing, std::string::npos);
  EXPECT_EQ(text.substr(0, closing).find("0x"), std::string::npos) << text.substr(text.find("0x") - 60, 80);
  const std::string section = text.substr(closing);
  for (const std::string& told : {
           std::string("ACTORS OF GROUPS 1 TO 3\n"),
           std::string("  0x04EB              S\n"),
           std::string("  0x01D5              N, M\n"),
           std::string("GROUP 4\n"),
           std::string("  0x009C              F10, F11\n  0x0319              F10, F11\n"),
           std::string("  0x0372              F12, PAGE UP, PAGE DOWN\n"),
           std::string("  0x052B              P + F5, P + F6\n"),
       })
    EXPECT_NE(section.find(told), std::string::npos) << told;
  // Every command a chord issues is there, on its line.
  const std::vector<std::string> lines = linesOf(section);
  for (const keyref::ListedChord& chord : keyref::chordsToList(keyref::HeldTimes::left))
    for (const lumaset::Cmd command : chord.commands) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(lumaset::command(command).opcode));
      std::string name;
      for (const Key key : chord.keys) name += (name.empty() ? "" : " + ") + std::string(keyref::keyboardName(key));
      const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("  " + std::string(code), 0) == 0;
      });
      EXPECT_TRUE(found) << code << " of " << name;
    }
}

// ---- how soon a held chord acts again ------------------------------------------------------------

// The text as one line, each run of spaces and line ends one space.
std::string flattened(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (!(c == ' ' || c == '\n') || (!out.empty() && out.back() != ' ')) out += c == '\n' ? ' ' : c;
  return out;
}

// The frames between two acts of a held chord, reasoned from the stage's pass: the loop top's
// 250 ms wait lasts 15 frames of 17 ms (60 a second) and 8 of 34 ms (30 a second); rows 5 to 24
// each wait one frame before their test, the other rows and the chord section none; a chord that
// ends the pass goes back to the loop top.
TEST(HeldChords, ActAgainAfterTheFramesOfThePassBeforeThem) {
  using Deed = lumaset::stage_lines::Deed;
  auto mainLoop = [](lumaset::Chord chord) { return keyref::HeldChord{Deed::chord, chord.first, chord.second}; };
  auto section = [](Key first, Key second) { return keyref::HeldChord{Deed::section, first, second}; };
  const Key leftShift = blocks::modifierBlocks[0].modifier, leftControl = blocks::modifierBlocks[1].modifier;
  const Key home = blocks::modifierBlocks[blocks::kCarBlocks.first - 1].modifier;
  const blocks::ActorKeyRow& s = blocks::actorActionTable[11];
  ASSERT_EQ(s.after, blocks::After::insert1InBlock1);
  const blocks::PlainChord& afterWait = blocks::plainChords[5];
  ASSERT_EQ(afterWait.op, blocks::PlainOp::playerModelUseAfterWait);
  const struct {
    const char* why;
    keyref::HeldChord chord;
    keyref::Frames frames;
  } cases[] = {
      {"row 4: the loop top alone", mainLoop(lumaset::chordOf<lumaset::unfreezeTime>()), {15, 8}},
      {"row 6: the loop top and two zero waits", mainLoop(lumaset::chordOf<lumaset::deleteActorGroup>(1)), {17, 10}},
      {"row 12: the loop top and eight", mainLoop(lumaset::chordOf<lumaset::deleteActorGroup>(4)), {23, 16}},
      {"row 23: the loop top and nineteen", mainLoop(lumaset::chordOf<lumaset::deleteDummyActor>()), {34, 27}},
      {"row 26: the loop top and all twenty", mainLoop(lumaset::chordOf<lumaset::raisePlayerLevel>()), {35, 28}},
      {"an actor's key: the whole pass", section(leftControl, s.key), {35, 28}},
      {"a car's key: the whole pass", section(home, lumaset::car_control_table::carControlTable[0].key), {35, 28}},
      {"LEFT SHIFT's S: the pass goes on at row 5, without the loop top", section(leftShift, s.key), {20, 20}},
      {"P + F6: the whole pass and its 500 ms, 30 frames and 15", section(afterWait.chord.first, afterWait.chord.second),
       {65, 43}},
  };
  for (const auto& c : cases) {
    const keyref::ChordRepeat* repeat = keyref::repeatOf(c.chord);
    ASSERT_NE(repeat, nullptr) << c.why;
    EXPECT_EQ(repeat->frames, c.frames) << c.why;
  }
  // A chord that opens a menu opens it once, and has no time.
  EXPECT_EQ(keyref::repeatOf(mainLoop(lumaset::chordOf<lumaset::createActorGroup>(1))), nullptr);
  // Every other chord of the tables acted again at both rates.
  for (const keyref::ChordRepeat& repeat : keyref::chordRepeats())
    EXPECT_TRUE(repeat.frames[0] != 0 && repeat.frames[1] != 0)
        << lumaset::keyName(repeat.chord.first) << " " << lumaset::keyName(repeat.chord.second);
}

// GAME KEYS tells those frames as seconds, on the chord's own line, and the fastest and slowest
// in its introduction.
TEST(HeldChords, GameKeysTellsEachChordsTime) {
  const std::string text = flattened(keyref::gameKeysText());
  for (const std::string& told : {
           std::string("once again.\" Held, it acts again every 0.25 s at 60 fps, 0.27 s at 30."),
           std::string("for 2 seconds. Held with LEFT SHIFT, it acts again every 0.33 s at 60 fps, 0.67 s at 30."),
           std::string("off, after half a second. Held, it acts again every 1.08 s at 60 fps, 1.43 s at 30."),
           std::string("Held, a chord of this list acts again every 0.58 s at 60 fps, 0.93 s at 30, unless its key "
                       "says otherwise."),
           std::string("acts again about every 0.25 to "),
       })
    EXPECT_NE(text.find(told), std::string::npos) << told;
}

}  // namespace
