#include "stage/main_loop.h"

#include "stage/main_loop_table.h"

namespace lumaset {
namespace {

void pause(StageState& stage, Before before) {
  if (before == Before::loopTop) yieldFor(stage.thread, kLoopTopMs);
  if (before == Before::zeroWait) zeroWait(stage);
}

// One row, and where the pass goes on after it.
PassGoesOn runTest(StageState& stage, const PassTest& test) {
  pause(stage, test.before);
  if (test.ownTests != nullptr) return test.ownTests(stage);
  if (!chordDown(test.chord)) {
    if (test.missed == Missed::reapplyFrozenTime) reapplyFrozenTime(stage);
    return PassGoesOn::nextRow;
  }
  test.handler(stage, test.argument);
  return test.then == Then::endPass ? PassGoesOn::loopTop : PassGoesOn::nextRow;
}

// A pass from the given row on; the row the next pass starts at.
std::size_t runPass(StageState& stage, std::size_t first) {
  for (std::size_t row = first; row < std::size(passTests); ++row) {
    const PassGoesOn next = runTest(stage, passTests[row]);
    if (next == PassGoesOn::loopTop) return 0;
    if (next == PassGoesOn::insert1Test) return kInsert1Row;
  }
  return 0;
}

}  // namespace

void runMainLoop(StageState& stage) {
  for (std::size_t first = 0;;) first = runPass(stage, first);
}

}  // namespace lumaset
