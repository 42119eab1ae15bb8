// Every chord the documents and the scene files of the sources spell is a chord of the stage's
// tables: a chord moved to other keys fails here, once for each line that still spells the old
// keys, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "scenes/scene.h"
#include "tools/key_reference.h"

namespace {

using lumaset::Key;
using Keys = std::vector<Key>;

const std::string kSources = LUMASET_SOURCE_DIR;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Keys sorted(Keys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Every chord the tables hold, its keys in any order: a chord of its own, each key of a modifier
// block with each modifier that reads it, and the keys read alone (a menu's, the tutorial's).
const std::set<Keys>& tableChords() {
  static const std::set<Keys> chords = [] {
    std::set<Keys> all;
    for (const keyref::ListedChord& listed : keyref::chordsToList()) {
      if (listed.form == keyref::Form::chord) all.insert(sorted(listed.keys));
      if (listed.form != keyref::Form::blockKey) continue;
      for (const Key modifier : listed.heldWith) all.insert(sorted({modifier, listed.keys.front()}));
    }
    return all;
  }();
  return chords;
}

std::optional<Key> keyByKeyboardName(const std::string& name) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (keyref::keyboardName(row.key) == name) return row.key;
  return std::nullopt;
}

std::optional<Key> keyBySceneName(const std::string& name) {
  const std::optional<int> code = scenes::virtualKeyFor(name);
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (code && lumaset::virtualKey(row.key) == *code) return row.key;
  return std::nullopt;
}

std::size_t lineAt(const std::string& text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

struct Spelled {
  std::size_t line;
  std::string as;  // as the file spells it
  Keys keys;
};

// A regular expression that matches any of the keyboard's names of the keys, a space in a name
// standing for any run of blanks (a name broken over two lines), longest names first.
std::string keyboardNames() {
  std::vector<std::string> names;
  for (const lumaset::KeyRow& row : lumaset::keyTable) names.emplace_back(keyref::keyboardName(row.key));
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string any;
  for (const std::string& name : names) any += (any.empty() ? "" : "|") + std::regex_replace(name, std::regex(" "), "\\s+");
  return any;
}

std::string oneSpace(std::string text) { return std::regex_replace(text, std::regex("\\s+"), " "); }

// The user's documents write a chord with the keyboard's names: "INSERT + 9", "LEFT SHIFT + Q".
std::vector<Spelled> userDocumentChords(const std::string& text) {
  const std::string name = "(" + keyboardNames() + ")";
  const std::regex chord("(?:^|[^A-Za-z0-9])" + name + "\\s*\\+\\s*" + name + "(?![A-Za-z0-9])");
  std::vector<Spelled> found;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), chord); m != std::sregex_iterator(); ++m) {
    const std::string first = oneSpace((*m)[1]), second = oneSpace((*m)[2]);
    found.push_back({lineAt(text, static_cast<std::size_t>(m->position(1))), first + " + " + second,
                     {*keyByKeyboardName(first), *keyByKeyboardName(second)}});
  }
  return found;
}

// The README writes "INSERT+9", "left SHIFT+S", "C+SPACE".
std::vector<Spelled> readmeChords(const std::string& text) {
  const std::regex chord("(?:^|[^A-Za-z0-9+])((?:left |right )?[A-Z0-9]+)\\+([A-Z0-9]+)(?![A-Za-z0-9+])");
  std::vector<Spelled> found;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), chord); m != std::sregex_iterator(); ++m) {
    std::string first = (*m)[1];
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::optional<Key> a = keyByKeyboardName(first), b = keyByKeyboardName((*m)[2]);
    if (a && b) found.push_back({lineAt(text, static_cast<std::size_t>(m->position(1))), first + "+" + (*m)[2].str(), {*a, *b}});
  }
  return found;
}

// A scene's keys go down together with "chord A B", "at T press A B for MS" or "at T down A B".
std::vector<Spelled> sceneChords(const std::string& text) {
  std::vector<Spelled> found;
  std::istringstream lines(text);
  std::size_t number = 0;
  const std::regex twoKeys("^\\s*(?:chord|at \\d+ (?:press|down))\\s+(\\S+)\\s+(\\S+)(?:\\s+(?:for|within)\\b.*|\\s*#.*|\\s*)$");
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::smatch m;
    if (!std::regex_match(line, m, twoKeys)) continue;
    const std::optional<Key> a = keyBySceneName(m[1]), b = keyBySceneName(m[2]);
    if (a && b) found.push_back({number, std::string(m[1]) + " " + std::string(m[2]), {*a, *b}});
  }
  return found;
}

void expectTableChords(const std::string& file, const std::vector<Spelled>& spelled) {
  for (const Spelled& s : spelled)
    EXPECT_TRUE(tableChords().count(sorted(s.keys)))
        << file << ":" << s.line << ": " << s.as << " is no chord of the stage's tables any more";
}

TEST(DocumentChords, TheUserDocumentsSpellOnlyTheTablesChords) {
  for (const char* name : {"docs/READ ME.txt", "docs/GAME KEYS.txt"}) {
    const std::string text = readFile(kSources + "/" + name);
    ASSERT_FALSE(text.empty()) << name;
    const std::vector<Spelled> chords = userDocumentChords(text);
    EXPECT_GT(chords.size(), 20u) << name << ": the chords it spells are not found any more";
    expectTableChords(name, chords);
    expectTableChords(name, sceneChords(text));
  }
}

TEST(DocumentChords, TheReadmeSpellsOnlyTheTablesChords) {
  const std::string text = readFile(kSources + "/README.md");
  const std::vector<Spelled> chords = readmeChords(text);
  EXPECT_GT(chords.size(), 20u) << "README.md: the chords it spells are not found any more";
  expectTableChords("README.md", chords);
  expectTableChords("README.md", sceneChords(text));
}

// The scenes a user or a developer plays: the demo, the READ ME's first session, the end-to-end
// scenes and the script expectations (the scenes that test bad input press nothing).
TEST(DocumentChords, TheScenesPressOnlyTheTablesChords) {
  std::vector<std::string> files{"tools/demo.scn", "docs/first_session.scn"};
  for (const char* folder : {"e2e/scenarios", "tests/scripts"})
    for (const auto& entry : std::filesystem::directory_iterator(kSources + "/" + folder))
      if (entry.path().extension() == ".scn") files.push_back(std::string(folder) + "/" + entry.path().filename().string());
  std::size_t pressed = 0;
  for (const std::string& file : files) {
    const std::vector<Spelled> chords = sceneChords(readFile(kSources + "/" + file));
    pressed += chords.size();
    expectTableChords(file, chords);
  }
  EXPECT_GT(pressed, 20u) << "the scenes' chords are not found any more";
}

}  // namespace
