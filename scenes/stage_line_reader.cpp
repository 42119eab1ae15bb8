// The reader of the stage's lines: every word checked against stage/stage_lines.h, every value's
// length and bytes bounded, anything else refused without a word.
#include "scenes/stage_line_reader.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "scenes/scene.h"

namespace scenes {
namespace {

using namespace lumaset::stage_lines;

// A line holds at most the prefix, the deed's word and three values.
constexpr std::size_t kMostWords = 4;
using Words = std::array<std::string_view, kMostWords>;

// The words of the line after the prefix, split at single spaces; nothing when there are more than
// kMostWords, or an empty one (two spaces, one at either end).
std::optional<std::size_t> split(std::string_view text, Words& words) {
  std::size_t count = 0;
  // Each pass takes one word: "chord INSERT 1" ends words at 5, 12 and 14, the text's size, and
  // gives 3. After a trailing space the next pass starts at the size itself, so end == at and the
  // line is refused; empty text fails the same way. A returned count is therefore at least 1.
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end == at || count == kMostWords) return std::nullopt;
    words[count++] = text.substr(at, end - at);
    if (end == text.size()) return count;
    at = end + 1;
  }
}

template <std::size_t N>
std::optional<std::size_t> indexIn(const std::string_view (&names)[N], std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == word) return i;
  return std::nullopt;
}

// Only the exact spelling in the table's name column counts: no case folding, aliases or keyboard
// names, unlike the names a scene may use.
std::optional<int> keyCode(std::string_view name) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (row.name == name) return lumaset::virtualKey(row.key);
  return std::nullopt;
}

// True only when the whole word is one decimal number within least..most. The value may be written
// even when the range check fails, so callers use it only on true.
bool readNumber(std::string_view word, std::int64_t least, std::int64_t most, std::int64_t& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && value >= least && value <= most;
}

// A menu's value: a number, or a model's name of letters, digits and '_'.
bool isValue(std::string_view word) {
  // Without the empty check, a word of no characters would pass the letter loop below.
  if (word.empty() || word.size() > 16) return false;
  std::int64_t number = 0;
  // This is what lets a minus sign through: "-5" passes here, though the loop below would refuse
  // it.
  if (readNumber(word, -1000000, 1000000, number)) return true;
  for (char c : word)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool readKeys(const Words& words, StageLine& line) {
  const std::optional<int> first = keyCode(words[1]), second = keyCode(words[2]);
  if (!first || !second) return false;
  line.first = *first;
  line.second = *second;
  return true;
}

bool readMenu(const Words& words, StageLine& line) {
  const std::optional<std::size_t> menu = indexIn(menuNames, words[1]), move = indexIn(moveNames, words[2]);
  if (!menu || !move || !isValue(words[3])) return false;
  // The index found becomes the enum value directly, so the name tables must keep the order of
  // Menu and Move.
  line.menu = static_cast<Menu>(*menu);
  line.move = static_cast<Move>(*move);
  line.value = words[3];
  return true;
}

bool readDoor(const Words& words, StageLine& line) {
  std::int64_t door = 0;
  if (!readNumber(words[1], 1, static_cast<std::int64_t>(kDoors), door)) return false;
  // Checked before the line is filled, so that anything other than kDoorIn below can only mean
  // kDoorOut.
  if (words[2] != kDoorIn && words[2] != kDoorOut) return false;
  line.door = static_cast<std::size_t>(door);
  line.in = words[2] == kDoorIn;
  return true;
}

// Reads words by fixed position and ignores any beyond those, so the caller must have matched the
// word count to the deed first.
bool readValues(const Words& words, StageLine& line) {
  switch (line.deed) {
    case Deed::chord:
    case Deed::section: return readKeys(words, line);
    case Deed::menu: return readMenu(words, line);
    case Deed::door: return readDoor(words, line);
    case Deed::tutorial: return words[1] == kTutorialSkipped;
    case Deed::stage: {
      const std::optional<std::size_t> stage = indexIn(stageNames, words[1]);
      if (stage) line.stage = static_cast<Stage>(*stage);
      return stage.has_value();
    }
  }
  return false;
}

}  // namespace

bool isSystemLine(std::string_view text) { return text.starts_with(kSystemPrefix); }

std::optional<StageLine> readStageLine(std::string_view text) {
  // The line feed goes before the carriage return, so "\r\n" is removed whole; the length limit
  // below then applies to the text without its line end.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!text.starts_with(kPrefix) || text.size() > kLongestLine) return std::nullopt;
  Words words;
  const std::optional<std::size_t> count = split(text.substr(kPrefix.size()), words);
  if (!count) return std::nullopt;
  for (const DeedRow& row : deeds) {
    if (row.word != words[0]) continue;
    StageLine line;
    line.deed = row.deed;
    // One more than the row's values, for the deed's own word. A line whose deed matches but whose
    // values do not is refused at once; no later row is tried.
    if (*count != row.values + 1 || !readValues(words, line)) return std::nullopt;
    return line;
  }
  return std::nullopt;
}

// Built from the parsed fields, not the original text, so a door written "022" comes out as 22.
std::string describeStageLine(const StageLine& line) {
  const std::string word(rowOf(line.deed).word);
  switch (line.deed) {
    case Deed::chord:
    case Deed::section: return concat({word, " ", keyName(line.first), " ", keyName(line.second)});
    case Deed::menu: return concat({word, " ", nameOf(line.menu), " ", nameOf(line.move), " ", line.value});
    case Deed::door: return concat({word, " ", std::to_string(line.door), " ", line.in ? kDoorIn : kDoorOut});
    case Deed::tutorial: return concat({word, " ", kTutorialSkipped});
    case Deed::stage: return concat({word, " ", nameOf(line.stage)});
  }
  return word;
}

}  // namespace scenes
