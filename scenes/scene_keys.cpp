// Hints for a name the scenario language does not know: a key, an instruction, an event.
#include <algorithm>
#include <array>
#include <span>

#include "scenes/scene.h"

namespace scenes {
namespace {

// Keys the stage never reads as one: it tells the left one from the right one.
struct SidedKey {
  std::string_view name;
  std::string_view left, right;
};
constexpr SidedKey kSidedKeys[] = {
    {"SHIFT", "LSHIFT", "RSHIFT"},   {"CONTROL", "LCONTROL", "RCONTROL"}, {"CTRL", "LCONTROL", "RCONTROL"},
    {"ALT", "LMENU", "RMENU"},       {"MENU", "LMENU", "RMENU"},
};

// A name suggested is at most this many edits away.
constexpr std::size_t kNearestEdits = 2;
constexpr std::size_t kMostSuggestions = 3;

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The number of single-character insertions, deletions and changes from one name to the other,
// letters compared without regard to case.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (upperCase(a[i - 1]) == upperCase(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known names at most kNearestEdits edits away, the nearest first.
std::vector<std::string_view> nearestNames(std::string_view name, std::span<const std::string_view> known) {
  std::vector<std::pair<std::size_t, std::string_view>> near;
  for (std::string_view candidate : known)
    if (const std::size_t edits = editDistance(name, candidate);
        edits <= kNearestEdits && edits < std::max(name.size(), candidate.size()))
      near.emplace_back(edits, candidate);
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < near.size() && i < kMostSuggestions; ++i) names.push_back(near[i].second);
  return names;
}

std::string didYouMean(const std::vector<std::string_view>& names) {
  std::string hint = " (did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) hint += concat({i == 0 ? "" : i + 1 == names.size() ? " or " : ", ", names[i]});
  return hint + "?)";
}

}  // namespace

std::string nearestNamesHint(std::string_view name, std::span<const std::string_view> known) {
  const std::vector<std::string_view> near = nearestNames(name, known);
  return near.empty() ? std::string() : didYouMean(near);
}

std::string unknownKeyHint(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperCase);
  for (const SidedKey& key : kSidedKeys)
    if (upper == key.name)
      return concat({": the stage reads the left and the right key apart, so name ", key.left, " or ", key.right});
  std::vector<std::string_view> known;
  for (const lumaset::KeyRow& row : lumaset::keyTable) {
    known.push_back(row.name);
    if (lumaset::keyboardName(row.key) != row.name) known.push_back(lumaset::keyboardName(row.key));
  }
  for (const KeyName& alias : kKeyAliases) known.push_back(alias.name);
  const std::vector<std::string_view> near = nearestNames(name, known);
  return near.empty() ? " (see --help for the key names)" : didYouMean(near);
}

std::string keyName(int virtualKey) {
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (lumaset::virtualKey(row.key) == virtualKey) return std::string(row.name);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(virtualKey) & 0xFFu);
  return text;
}

}  // namespace scenes
