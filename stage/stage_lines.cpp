/*
 * Each public function passes say() a deed and a lambda that appends the deed's values, every
 * value after one space; say() writes the prefix and the deed's word in front and hands the line
 * to the debug output. The one thing kept between calls is stageBegun: sayStage sets it,
 * sayStageEnded speaks only if it finds it set, and forgetStage clears it without a line.
 */
#include "stage/stage_lines.h"

#include <atomic>

#include "bridge/text_writer.h"
#include "platform/platform.h"

namespace lumaset::stage_lines {
namespace {

using Line = char[kLongestLine];

// Set by the stage thread as it begins, read by the host's thread once every script thread is
// gone.
std::atomic<bool> stageBegun{false};

// Says the line the writer made of the prefix, the deed's word and what `values` adds.
template <typename Values>
void say(Deed deed, Values values) {
  // On the caller's stack, so the stage thread and the host's thread share no buffer.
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
  // Door 3 with in true gives "Lumaset stage 1: door 3 in".
  say(Deed::door, [&](TextWriter& out) {
    out.letter(' ').decimal(static_cast<std::int32_t>(door)).letter(' ').text(in ? kDoorIn : kDoorOut);
  });
}

void sayTutorialSkipped() {
  say(Deed::tutorial, [](TextWriter& out) { out.letter(' ').text(kTutorialSkipped); });
}

void sayStage(Stage stage) {
  if (stage == Stage::begins) stageBegun.store(true, std::memory_order_relaxed);
  say(Deed::stage, [&](TextWriter& out) { out.letter(' ').text(nameOf(stage)); });
}

void sayStageEnded() {
  // The exchange reads and clears the flag in one step, so a second call says nothing until
  // another stage begins.
  if (!stageBegun.exchange(false, std::memory_order_relaxed)) return;
  say(Deed::stage, [&](TextWriter& out) { out.letter(' ').text(nameOf(Stage::ended)); });
}

void forgetStage() { stageBegun.store(false, std::memory_order_relaxed); }

}  // namespace lumaset::stage_lines
