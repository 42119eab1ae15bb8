// Hints for a key name the scenario language does not know.
#include <algorithm>
#include <array>

#include "substitute/scenario.h"

namespace substitute {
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

// The number of single-character insertions, deletions and changes from one name to the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (upperCase(a[i - 1]) == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string unknownKeyHint(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperCase);
  for (const SidedKey& key : kSidedKeys)
    if (upper == key.name)
      return concat({": the stage reads the left and the right key apart, so name ", key.left, " or ", key.right});
  std::vector<std::pair<std::size_t, std::string_view>> near;
  auto consider = [&](std::string_view known) {
    if (const std::size_t edits = editDistance(name, known); edits <= kNearestEdits && edits < std::max(name.size(), known.size()))
      near.emplace_back(edits, known);
  };
  for (const lumaset::KeyRow& row : lumaset::keyTable) consider(row.name);
  for (const KeyName& alias : kKeyAliases) consider(alias.name);
  if (near.empty()) return " (see --help for the key names)";
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string hint = " (did you mean ";
  for (std::size_t i = 0; i < near.size() && i < kMostSuggestions; ++i)
    hint += concat({i == 0 ? "" : i + 1 == std::min(near.size(), kMostSuggestions) ? " or " : ", ", near[i].second});
  return hint + "?)";
}

}  // namespace substitute
