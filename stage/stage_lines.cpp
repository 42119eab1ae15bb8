#include "stage/stage_lines.h"

#include <cstdio>

#include "platform/platform.h"

namespace lumaset::stage_lines {
namespace {

using Line = char[kLongestLine];

// The prefix and the deed's word, then the values as the format gives them.
template <typename... Values>
void say(Deed deed, const char* format, Values... values) {
  Line line;
  const int used = std::snprintf(line, sizeof line, "%.*s%.*s", static_cast<int>(kPrefix.size()), kPrefix.data(),
                                 static_cast<int>(rowOf(deed).word.size()), rowOf(deed).word.data());
  if (used < 0 || static_cast<std::size_t>(used) >= sizeof line) return;
  std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), format, values...);
  platform::debugOutput(line);
}

const char* keyText(Key key) { return keyName(key).data(); }

// Every key name is a literal of keys.h, so it ends where its view does.
constexpr bool keyNamesEndInNul() {
  for (const KeyRow& row : keyTable)
    if (row.name.data()[row.name.size()] != '\0') return false;
  return true;
}
static_assert(keyNamesEndInNul());

}  // namespace

void sayChord(Key first, Key second) { say(Deed::chord, " %s %s", keyText(first), keyText(second)); }

void saySection(Key first, Key second) { say(Deed::section, " %s %s", keyText(first), keyText(second)); }

void sayMenu(Menu menu, Move move, std::int32_t value) {
  say(Deed::menu, " %s %s %ld", nameOf(menu).data(), nameOf(move).data(), static_cast<long>(value));
}

void sayMenu(Menu menu, Move move, const char* name) {
  say(Deed::menu, " %s %s %s", nameOf(menu).data(), nameOf(move).data(), name);
}

void sayDoor(std::size_t door, bool in) {
  say(Deed::door, " %u %s", static_cast<unsigned>(door), (in ? kDoorIn : kDoorOut).data());
}

void sayTutorialSkipped() { say(Deed::tutorial, " %s", kTutorialSkipped.data()); }

}  // namespace lumaset::stage_lines
