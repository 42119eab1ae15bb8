#include "stage/main_loop.h"

#include "stage/main_loop_table.h"

namespace lumaset {
namespace {

void pause(StageState& stage, Before before) {
  if (before == Before::loopTop) yieldFor(stage.thread, kLoopTopMs);
  if (before == Before::zeroWait) zeroWait(stage);
}

// One row: true when the pass ends with it.
bool runTest(StageState& stage, const PassTest& test) {
  pause(stage, test.before);
  if (test.handler == nullptr) return false;
  if (!chordDown(test.chord)) {
    if (test.missed == Missed::reapplyFrozenTime) reapplyFrozenTime(stage);
    return false;
  }
  test.handler(stage, test.argument);
  return test.then == Then::endPass;
}

void runPass(StageState& stage) {
  for (const PassTest& test : passTests)
    if (runTest(stage, test)) return;
}

}  // namespace

void runMainLoop(StageState& stage) {
  for (;;) runPass(stage);
}

}  // namespace lumaset
