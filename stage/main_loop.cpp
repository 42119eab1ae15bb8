#include "stage/main_loop.h"

#include "stage/main_loop_table.h"
#include "stage/stage_lines.h"

namespace lumaset {
namespace {

void pause(StageState& stage, Before before) {
  if (before == Before::loopTop) yieldFor(stage.thread, kLoopTopMs);
  if (before == Before::zeroWait) zeroWait(stage);
}

// One chord row; true when the pass goes on with the next row.
bool runTest(StageState& stage, const PassTest& test) {
  pause(stage, test.before);
  if (!chordDown(test.chord)) {
    if (test.missed == Missed::reapplyFrozenTime) reapplyFrozenTime(stage);
    return true;
  }
  stage_lines::sayChord(test.chord.first, test.chord.second);
  test.handler(stage, test.argument);
  return test.then == Then::goOn;
}

// A pass from the given chord row on; the row the next pass starts at.
std::size_t runPass(StageState& stage, std::size_t first) {
  for (std::size_t row = first; row < std::size(passTests); ++row)
    if (!runTest(stage, passTests[row])) return 0;
  if (buildingEntrances(stage)) return 0;
  return chordSection(stage) == SectionEnd::insert1Test ? kInsert1Row : 0;
}

}  // namespace

void runMainLoop(StageState& stage) {
  for (std::size_t first = 0;;) first = runPass(stage, first);
}

}  // namespace lumaset
