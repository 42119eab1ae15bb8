/*
 * Reads keys by polling and passes the stage's requests to the host through sharedWorld and
 * sharedPlayer. Settings such as frozen time and the status texts are read from the StageState at
 * each call, so a change counts from the next call on.
 */
#include "stage/stage_ops.h"

#include "scripts/shared_objects.h"

namespace lumaset {

namespace {
constexpr bool noKeyHasCode0() {
  for (const KeyRow& row : keyTable)
    if (virtualKey(row.key) == 0) return false;
  return true;
}
static_assert(noKeyHasCode0(), "so Chord{} names no key");
}  // namespace

bool chordDown(Chord chord) { return isKeyDown(chord.first) && isKeyDown(chord.second); }

void zeroWait(StageState& stage) { yieldFor(stage.thread, 0); }

void reapplyFrozenTime(StageState& stage) {
  if (stage.timeFrozen == 0) return;
  sharedWorld->setClock(stage.clockHour, 0);
  sharedWorld->lockWeather(stage.weatherIndex);
}

MenuKey awaitMenuKey(StageState& stage, bool holdFrozenTime) {
  for (;;) {
    zeroWait(stage);
    if (menuKeyDown(MenuKey::pageUp)) return MenuKey::pageUp;
    // Reached only when PAGE UP was up: a pass that returns on PAGE UP does not set the clock and
    // weather again.
    if (holdFrozenTime) reapplyFrozenTime(stage);
    zeroWait(stage);
    if (menuKeyDown(MenuKey::pageDown)) return MenuKey::pageDown;
    zeroWait(stage);
    if (menuKeyDown(MenuKey::back)) return MenuKey::back;
  }
}

void showMessage(TextKey key, std::int32_t ms) { sharedWorld->showMessage(key.key, ms, 1); }

void showStatus(const StageState& stage, TextKey key) {
  if (stage.textDisplayOn != 0) showMessage(key, kStatusMs);
}

Point playerOffsetPoint(StageState& stage, Point offset) {
  sharedPlayer->getOffsetPosition(offset.x, offset.y, offset.z, &stage.offsetX, &stage.offsetY, &stage.offsetZ);
  // A copy: the next call overwrites the three fields but not a point already returned.
  return {stage.offsetX, stage.offsetY, stage.offsetZ};
}

}  // namespace lumaset
