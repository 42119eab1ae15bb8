#include "stage/stage_lines.h"

#include "bridge/text_writer.h"
#include "platform/platform.h"

namespace lumaset::stage_lines {
namespace {

using Line = char[kLongestLine];

// Says the line the writer made of the prefix, the deed's word and what `values` adds.
template <typename Values>
void say(Deed deed, Values values) {
  Line line;
  TextWriter out(line, sizeof line);
  out.text(kPrefix).text(rowOf(deed).word);
  values(out);
  platform::debugOutput(line);
}

}  // namespace

void sayChord(Key first, Key second) {
  say(Deed::chord, [&](TextWriter& out) { out.letter(' ').text(keyName(first)).letter(' ').text(keyName(second)); });
}

void saySection(Key first, Key second) {
  say(Deed::section, [&](TextWriter& out) { out.letter(' ').text(keyName(first)).letter(' ').text(keyName(second)); });
}

void sayMenu(Menu menu, Move move, std::int32_t value) {
  say(Deed::menu, [&](TextWriter& out) {
    out.letter(' ').text(nameOf(menu)).letter(' ').text(nameOf(move)).letter(' ').decimal(value);
  });
}

void sayMenu(Menu menu, Move move, const char* name) {
  say(Deed::menu, [&](TextWriter& out) {
    out.letter(' ').text(nameOf(menu)).letter(' ').text(nameOf(move)).letter(' ').text(name);
  });
}

void sayDoor(std::size_t door, bool in) {
  say(Deed::door, [&](TextWriter& out) {
    out.letter(' ').decimal(static_cast<std::int32_t>(door)).letter(' ').text(in ? kDoorIn : kDoorOut);
  });
}

void sayTutorialSkipped() {
  say(Deed::tutorial, [](TextWriter& out) { out.letter(' ').text(kTutorialSkipped); });
}

void sayStage(bool ready) {
  say(Deed::stage, [&](TextWriter& out) { out.letter(' ').text(ready ? kStageReady : kStageBegins); });
}

}  // namespace lumaset::stage_lines
