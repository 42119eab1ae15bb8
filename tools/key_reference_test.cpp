// The GAME KEYS text read back as a user reads it: the chords it lists must be exactly the chords
// of the stage's key tables, each once, and the text must keep the form the reader relies on.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stage/main_loop_table.h"
#include "stage/stage_ops.h"
#include "stage/stage_script.h"
#include "tools/key_reference.h"

namespace {

using lumaset::Key;
using Chord = std::vector<Key>;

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

struct Listed {
  std::string heading;
  Chord chord;
  std::string line;
};

// Every chord line of the text, under the heading it stands beneath.
std::vector<Listed> readBack(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  std::vector<Listed> listed;
  std::string heading;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i + 1 < lines.size() && !line.empty() && lines[i + 1] == std::string(line.size(), '-')) heading = line;
    if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
    const std::string name = line.substr(2, line.find("  ", 2) - 2);
    Chord chord;
    for (std::size_t at = 0; at <= name.size();) {
      const std::size_t end = std::min(name.find(" + ", at), name.size());
      const std::optional<Key> key = keyNamed(name.substr(at, end - at));
      EXPECT_TRUE(key) << "no key is called \"" << name.substr(at, end - at) << "\" in: " << line;
      if (key) chord.push_back(*key);
      at = end + 3;
    }
    listed.push_back({heading, chord, line});
  }
  return listed;
}

// The chords of the tables themselves, rows that repeat a chord and rows without one included.
std::set<Chord> chordsOfTheTables() {
  std::set<Chord> chords;
  for (const lumaset::PassTest& test : lumaset::passTests)
    if (lumaset::virtualKey(test.chord.first) != 0) chords.insert({test.chord.first, test.chord.second});
  for (const Key key : lumaset::menuKeys) chords.insert({key});
  chords.insert({lumaset::kTutorialSkipKey});
  return chords;
}

TEST(GameKeys, ListsEveryChordOfTheTablesOnceAndNoOther) {
  const std::vector<Listed> listed = readBack(keyref::gameKeysText());
  std::set<Chord> seen;
  for (const Listed& l : listed) EXPECT_TRUE(seen.insert(l.chord).second) << "listed twice: " << l.line;
  EXPECT_EQ(seen, chordsOfTheTables());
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
      {{Key::space}, "THE MINI-TUTORIAL"},
  };
  for (const auto& [chord, heading] : cases) EXPECT_EQ(headings[chord], heading) << keyref::keyboardName(chord[0]);
}

TEST(GameKeys, KeepsItsForm) {
  const std::string text = keyref::gameKeysText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.substr(text.size() - 2), "\n\n") << "blank lines at the end";
  const std::string firstLine = text.substr(0, text.find('\n'));
  EXPECT_EQ(firstLine, "Lumaset " LUMASET_VERSION ": GAME KEYS");
  for (const std::string& line : linesOf(text)) {
    EXPECT_LE(line.size(), keyref::kLineWidth) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing space: " << line;
    // A continuation lines up with the text of its chord.
    if (line.size() > keyref::kTextColumn && line.compare(0, 3, "   ") == 0) {
      EXPECT_EQ(line.find_first_not_of(' '), keyref::kTextColumn) << line;
    }
  }
}

// A chord's text is the table's KeyDoc, word for word, however it is wrapped.
TEST(GameKeys, TellsEachChordInItsKeyDocsWords) {
  const std::string text = keyref::gameKeysText();
  const std::vector<std::string> lines = linesOf(text);
  for (const keyref::ListedChord& chord : keyref::chordsToList()) {
    std::string name;
    for (const Key key : chord.keys) name += (name.empty() ? "" : " + ") + std::string(keyref::keyboardName(key));
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("  " + name + "  ", 0) != 0 && lines[i] != "  " + name) ++i;
    ASSERT_LT(i, lines.size()) << name;
    std::string told = lines[i] == "  " + name ? "" : lines[i].substr(keyref::kTextColumn);
    while (++i < lines.size() && lines[i].compare(0, keyref::kTextColumn, std::string(keyref::kTextColumn, ' ')) == 0)
      told += (told.empty() ? "" : " ") + lines[i].substr(keyref::kTextColumn);
    EXPECT_EQ(told, chord.does) << name;
  }
}

}  // namespace
