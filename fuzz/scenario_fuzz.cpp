// The scenario parser, through its public entry point, with arbitrary text: it never faults, and
// what it hands back holds together. A scenario it accepts has its events in time order, the
// last instruction's time not before the last 'at', each event with its keys named and known, a
// take's steps each with what its kind needs; a refusal names a line of the text, or the file. (A
// press may end after the run's end.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/record.h"
#include "scenes/menu_rings.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// At least the scene's lines: a line ends in LF, CR LF or a CR alone (a UTF-16 text's line ends
// hold those bytes too).
std::size_t linesOf(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ? 1 : 0;
  return lines;
}

// A take's steps hold what their kind needs: a chord two different keys, a tap one key and a
// count, every step that waits a time-out.
void checkTake(const scenes::Take& take, std::uint32_t endMs) {
  require(take.startMs <= endMs);
  for (const scenes::TakeStep& step : take.steps) {
    require(step.line > take.line && step.keys.size() == step.keyNames.size());
    switch (step.kind) {
      case scenes::StepKind::chord: require(step.keys.size() == 2 && step.keys[0] != step.keys[1]); break;
      case scenes::StepKind::tap: require(step.keys.size() == 1 && step.count >= 1 && step.count <= scenes::longestRing()); break;
      case scenes::StepKind::pause: require(step.keys.empty() && step.ms <= scenes::kLongestStepMs); break;
      case scenes::StepKind::pick: require(step.keys.empty() && scenes::anyMenuShows(step.value)); break;
      case scenes::StepKind::ready: require(step.keys.empty()); break;
      case scenes::StepKind::door: require(step.keys.empty() && step.door >= 1 && step.door <= 22); break;
    }
    if (step.kind != scenes::StepKind::pause) require(step.timeoutMs >= 1 && step.timeoutMs <= scenes::kLongestStepMs);
  }
}

void checkAccepted(const scenes::Scenario& scenario) {
  std::uint32_t last = 0;
  std::uint32_t lastAt = 0;  // of the events but key releases, which a press may put later
  for (const scenes::ScenarioEvent& event : scenario.events) {
    require(event.timeMs >= last);
    last = event.timeMs;
    if (event.kind != scenes::EventKind::keysUp) lastAt = std::max(lastAt, event.timeMs);
    require(event.keyNames.size() == event.keys.size());
    for (std::size_t i = 0; i < event.keys.size(); ++i) {
      const auto code = scenes::virtualKeyFor(event.keyNames[i]);
      require(code.has_value() && *code == event.keys[i]);
    }
    const bool keys = event.kind == scenes::EventKind::keysDown || event.kind == scenes::EventKind::keysUp;
    require(keys != event.keys.empty());
  }
  require(scenario.endMs >= lastAt);
  require(scenario.options.frameMs > 0);
  if (scenario.take) checkTake(*scenario.take, scenario.endMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const scenes::ParsedScenario parsed = scenes::parseScenario(text, "fuzz.scn");
  if (parsed.error) {
    require(!parsed.error->reason.empty());
    require(parsed.error->line <= linesOf(text));
    require(parsed.error->message().rfind("fuzz.scn", 0) == 0);
    return 0;
  }
  checkAccepted(parsed.scenario);
  return 0;
}
