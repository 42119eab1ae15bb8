// The take recorder: deeds in, steps out.
#include "scenes/take_recorder.h"

#include <algorithm>

#include "scenes/scene.h"
#include "scenes/stage_line_reader.h"

namespace scenes {
namespace {

using lumaset::stage_lines::Deed;
using lumaset::stage_lines::Move;
using lumaset::stage_lines::Stage;

constexpr std::uint32_t kSpareRunMs = 60000;

// A step that waits for a walk waits for the player, or in a rehearsal for the scene's walk at
// its own time, however much sooner the steps before it were done: time enough is the whole time
// the take had taken by then, twice over, and at least a minute.
constexpr std::uint32_t kLeastWalkWithinMs = 60000;
std::uint32_t walkWithin(std::uint32_t stepAtMs) {
  const std::uint64_t twice = std::uint64_t{stepAtMs} * 2;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(twice, kLeastWalkWithinMs, kLongestStepMs));
}

}  // namespace

void TakeRecorder::hear(std::string_view text, std::uint32_t nowMs) {
  const std::optional<StageLine> line = readStageLine(text);
  if (!line) return;
  switch (line->deed) {
    case Deed::chord:
    case Deed::section: return add(concat({"chord ", keyName(line->first), " ", keyName(line->second)}), nowMs, nowMs);
    case Deed::menu:
      if (line->move == Move::open) return;
      if (!menuSince_) menuSince_ = nowMs;
      if (line->move != Move::confirm) return;
      add(concat({"pick ", line->value}), *menuSince_, nowMs);
      menuSince_.reset();
      return;
    // Both wait for the player's walk: into the stage marker, or to a door.
    case Deed::tutorial: return add("tap SPACE", nowMs, nowMs, Wait::walk);
    case Deed::door: return add(concat({"door ", std::to_string(line->door)}), nowMs, nowMs, Wait::walk);
    case Deed::stage:
      menuSince_.reset();  // a stage that begins or ends has no menu open
      if (line->stage == Stage::ready)
        add(concat({"ready within ", std::to_string(kRecordedReadyWithinMs)}), nowMs, nowMs, Wait::stage);
      return;
  }
}

void TakeRecorder::keepTimedLine(std::string line, std::uint32_t atMs) {
  steps_.push_back({std::move(line), atMs, atMs, Wait::timedLine});
}

void TakeRecorder::add(std::string text, std::uint32_t firstMs, std::uint32_t lastMs, Wait wait) {
  steps_.push_back({std::move(text), firstMs, lastMs, wait});
}

std::vector<std::string> TakeRecorder::lines() const {
  std::vector<const Step*> byTime;
  for (const Step& step : steps_) byTime.push_back(&step);
  std::stable_sort(byTime.begin(), byTime.end(), [](const Step* a, const Step* b) { return a->firstMs < b->firstMs; });
  std::vector<std::string> lines;
  std::optional<std::uint32_t> lastDeedMs;
  for (const Step* step : byTime) {
    if (step->wait == Wait::timedLine) {
      lines.push_back(step->text);
      continue;
    }
    const std::uint32_t gap = lastDeedMs ? step->firstMs - *lastDeedMs : 0;
    lastDeedMs = step->lastMs;
    if (step->wait == Wait::walk) {
      lines.push_back(concat({step->text, " within ", std::to_string(walkWithin(step->firstMs))}));
      continue;
    }
    if (step->wait == Wait::read && gap > kStageReadsWithinMs) {
      const std::uint32_t pause = (gap - kStageReadsWithinMs) / kPauseStepMs * kPauseStepMs;
      if (pause > 0) lines.push_back(concat({"pause ", std::to_string(std::min(pause, kLongestStepMs))}));
    }
    lines.push_back(step->text);
  }
  return lines;
}

std::string TakeRecorder::file(const std::vector<std::string>& comment) const {
  std::string text;
  for (const std::string& line : comment) text += concat({"# ", line, "\n"});
  text += "at 0 take\n";
  std::uint32_t lastMs = 0;
  for (const Step& step : steps_) lastMs = std::max(lastMs, step.lastMs);
  for (const std::string& line : lines()) text += line + "\n";
  return text + concat({"run ", std::to_string(std::uint64_t{lastMs} + kSpareRunMs), "\n"});
}

}  // namespace scenes
