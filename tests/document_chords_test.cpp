// Every chord the documents and the scene files of the sources spell is a chord of the stage's
// tables: a chord moved to other keys fails here, once for each line that still spells the old
// keys, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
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
    for (const keyref::ListedChord& listed : keyref::chordsToList(keyref::HeldTimes::left)) {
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

struct Spelled {
  std::size_t line;
  std::string as;  // as the file spells it
  Keys keys;
};

struct Word {
  std::string text;
  std::size_t line;
};

// The text's words, a '+' within a word standing as a word of its own ("INSERT+9" is three).
std::vector<Word> wordsOf(const std::string& text) {
  std::vector<Word> words;
  std::size_t line = 1;
  std::string word;
  const auto end = [&] {
    if (!word.empty()) words.push_back({word, line});
    word.clear();
  };
  for (const char c : text) {
    if (c == '+') {
      end();
      words.push_back({"+", line});
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      end();
    } else {
      word += c;
    }
    if (c == '\n') ++line;
  }
  end();
  return words;
}

std::string stripped(std::string word, bool before) {
  constexpr std::string_view kLeading = "(\"`*'", kTrailing = ".,;:)\"`*'!?";
  while (!word.empty() && kLeading.find(word.front()) != std::string_view::npos) word.erase(0, 1);
  while (!before && !word.empty() && kTrailing.find(word.back()) != std::string_view::npos) word.pop_back();
  return word;
}

std::string upper(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
  return word;
}

// A key named by one word or two ("LEFT SHIFT", "PAGE UP"; "left SHIFT" as the README writes it).
std::optional<std::pair<Key, std::string>> keyOfWords(const std::string& one, const std::string& two) {
  const std::string side = one == "left" || one == "right" ? upper(one) : one;
  if (!one.empty() && !two.empty())
    if (const std::optional<Key> key = keyByKeyboardName(side + " " + two)) return std::pair{*key, side + " " + two};
  if (const std::optional<Key> key = keyByKeyboardName(two.empty() ? one : two))
    return std::pair{*key, two.empty() ? one : two};
  return std::nullopt;
}

// The documents write a chord with the keyboard's names around a '+': "INSERT + 9" and
// "LEFT SHIFT + Q" in the user's documents, broken over lines or not, "INSERT+9" and
// "left SHIFT+S" in the README.
std::vector<Spelled> writtenChords(const std::string& text) {
  const std::vector<Word> words = wordsOf(text);
  const auto at = [&](std::size_t i, bool before) { return i < words.size() ? stripped(words[i].text, before) : ""; };
  std::vector<Spelled> found;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i].text != "+") continue;
    const auto first = keyOfWords(i >= 2 ? at(i - 2, false) : "", at(i - 1, false));
    const auto twoWords = keyOfWords(at(i + 1, true), at(i + 2, false));
    const auto oneWord = keyOfWords(at(i + 1, false), "");
    const auto second = twoWords && twoWords->second.find(' ') != std::string::npos ? twoWords : oneWord;
    if (!first || !second) continue;
    const std::size_t line = words[first->second.find(' ') != std::string::npos ? i - 2 : i - 1].line;
    found.push_back({line, first->second + " + " + second->second, {first->first, second->first}});
  }
  return found;
}

// A scene's keys go down together with "chord A B", "at T press A B for MS" or "at T down A B".
std::vector<Spelled> sceneChords(const std::string& text) {
  std::vector<Spelled> found;
  std::istringstream lines(text);
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    std::size_t keysAt = 0;
    if (w.size() >= 3 && w[0] == "chord" && (w.size() == 3 || w[3] == "within")) keysAt = 1;
    const bool timed = w.size() >= 5 && w[0] == "at" && std::all_of(w[1].begin(), w[1].end(), ::isdigit);
    if (timed && w[2] == "press" && w.size() >= 6 && w[5] == "for") keysAt = 3;
    if (timed && w[2] == "down" && w.size() == 5) keysAt = 3;
    if (keysAt == 0) continue;
    const std::optional<Key> a = keyBySceneName(w[keysAt]), b = keyBySceneName(w[keysAt + 1]);
    if (a && b) found.push_back({number, w[keysAt] + " " + w[keysAt + 1], {*a, *b}});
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
    const std::vector<Spelled> chords = writtenChords(text);
    EXPECT_GT(chords.size(), 20u) << name << ": the chords it spells are not found any more";
    expectTableChords(name, chords);
    expectTableChords(name, sceneChords(text));
  }
}

TEST(DocumentChords, TheReadmeSpellsOnlyTheTablesChords) {
  const std::string text = readFile(kSources + "/README.md");
  const std::vector<Spelled> chords = writtenChords(text);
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
