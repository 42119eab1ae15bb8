// The stage thread: its start-up, the mini-tutorial that holding SPACE skips, the closing
// sequence, the preparation of every actor and car slot, and then the main loop for good.
#include "stage/stage_script.h"

#include "platform/keys.h"
#include "scripts/shared_objects.h"
#include "stage/main_loop.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"
#include "stage/stage_state.h"

namespace lumaset {
namespace {

constexpr Point kTutorialActorPoint{3.26f, 862.99f, 11.0f};
constexpr Point kTutorialCarPoint{0.26f, 858.99f, 11.0f};
constexpr Point kTutorialCamera{2.26f, 865.99f, 11.0f};
constexpr Point kTutorialLookAt{2.26f, 859.99f, 11.0f};
constexpr Point kEndCamera{2.47f, 962.943f, 11.973f};

// True, and said, when SPACE is down at one of the mini-tutorial's skip tests.
bool spaceHeld() {
  if (!isKeyDown(kTutorialSkipKey)) return false;
  stage_lines::sayTutorialSkipped();
  return true;
}

void startUp(StageState& stage) {
  ScriptThread* self = stage.thread;
  World& world = *sharedWorld;
  stage.previewCar = stage.newCar(135, stageSpawnPoint);
  stage.previewActor = stage.newActor(1, stageSpawnPoint);
  yieldFor(self, 500);
  stage.previewActor->discard();
  stage.previewCar->destroy();
  world.loadNamedSet04ED("STRIP");
  world.loadNamedSet04ED("RIOT");
  stage.startCar = stage.newCar(190, {-141.1f, 1030.4f, 7.5f});
  stage.startCar->setHeading(180.0f);
  world.showTitleText(TextKey("!TITLE").key, 4000, 2);
  sharedPlayer->lockControls(1);
  world.fade(1000, 0);
  waitWhileFading(self);
  stage.previewActor = stage.newActor(1, kTutorialActorPoint);
  stage.previewActor->setHeading(20.0f);
  world.prepareArea(kTutorialActorPoint.x, kTutorialActorPoint.y, kTutorialActorPoint.z);
  world.setCameraPosition(kTutorialCamera.x, kTutorialCamera.y, kTutorialCamera.z, 0.0f, 0.0f, 0.0f);
  world.pointCameraAt(kTutorialLookAt.x, kTutorialLookAt.y, kTutorialLookAt.z, 2);
  world.setPresentationMode(1);
  yieldFor(self, 1000);
  world.fade(1000, 1);
  waitWhileFading(self);
}

// Replaces the preview actor (or car) with one of the next model, at the tutorial's point.
void nextTutorialActor(StageState& stage, std::int32_t model) {
  stage.previewActor->discard();
  stage.previewActor = stage.newActor(model, kTutorialActorPoint);
}
void nextTutorialCar(StageState& stage, std::int32_t model) {
  stage.previewCar->destroy();
  stage.previewCar = stage.newCar(model, kTutorialCarPoint);
}

// Returns early, at any of its five skip tests, while SPACE is held.
void miniTutorial(StageState& stage) {
  ScriptThread* self = stage.thread;
  showMessage("!WELC_3", 3000);
  if (spaceHeld()) return;
  yieldFor(self, 3100);
  showMessage("!CAUGHT", 6500);
  if (spaceHeld()) return;
  yieldFor(self, 3000);
  nextTutorialActor(stage, 2);
  yieldFor(self, 2000);
  nextTutorialActor(stage, 3);
  yieldFor(self, 2000);
  nextTutorialActor(stage, 4);
  showMessage("!TAKEN", 6500);
  yieldFor(self, 500);
  if (spaceHeld()) return;
  stage.previewCar = stage.newCar(130, kTutorialCarPoint);
  yieldFor(self, 3000);
  nextTutorialCar(stage, 131);
  yieldFor(self, 1000);
  nextTutorialCar(stage, 132);
  yieldFor(self, 1000);
  nextTutorialCar(stage, 133);
  showMessage("!GETEM", 5000);
  yieldFor(self, 1500);
  if (spaceHeld()) return;
  nextTutorialCar(stage, 191);
  yieldFor(self, 1000);
  nextTutorialCar(stage, 192);
  yieldFor(self, 1000);
  nextTutorialCar(stage, 193);
  stage.previewActor->destroy();
  yieldFor(self, 1500);
  showMessage("!GETEM2", 10000);
  stage.previewActor = stage.newActor(11, kTutorialActorPoint);
  yieldFor(self, 500);
  if (spaceHeld()) return;
  yieldFor(self, 1000);
  stage.previewActor->orderCar01D5(*stage.previewCar);
  yieldFor(self, 7000);
  stage.previewCar->setSpeed(stage.carSpeedSteps[0]);
  stage.previewCar->driveTo(stageSpawnPoint.x, stageSpawnPoint.y, stageSpawnPoint.z);
  yieldFor(self, 2000);
}

void closingSequence(StageState& stage) {
  ScriptThread* self = stage.thread;
  World& world = *sharedWorld;
  world.fade(1000, 0);
  waitWhileFading(self, 500);
  sharedPlayer->setHeading(90.0f);
  world.restoreCamera();
  world.cameraSetting0373();
  world.setPresentationMode(0);
  world.fade(1000, 1);
  waitWhileFading(self);
  world.setCameraPosition(kEndCamera.x, kEndCamera.y, kEndCamera.z, 0.0f, 0.0f, 0.0f);
  yieldFor(self, 500);
  stage.previewActor->discard();
  stage.previewCar->destroy();
  showMessage("!SENTI", 5000);
  world.restoreCamera();
  world.cameraSetting0373();
  sharedPlayer->lockControls(0);
}

// Leaves every slot holding an object whose entity no longer exists, so that every delete chord
// can be issued on any slot.
void prepareSlots(StageState& stage) {
  for (std::unique_ptr<Actor>* slot : stage.actorSlots()) *slot = stage.newActor(1, stageSpawnPoint);
  for (std::unique_ptr<Actor>* slot : stage.actorSlots()) (*slot)->discard();
  for (CarSlot& slot : stage.carSlots) slot.car = stage.newCar(135, stageSpawnPoint);
  for (CarSlot& slot : stage.carSlots) slot.car->destroy();
}

}  // namespace

unsigned long LUMASET_THREAD_ENTRY stageScript(void* parameter) {
  auto* self = static_cast<ScriptThread*>(parameter);
  waitForFirstWake(self);
  // Owned by the thread's record, not its stack: an ended thread's stack is never unwound in the
  // DLL, and the record is released after the thread has ended.
  StageState& stage = ownForLife<StageState>(self, self);
  stage_lines::sayStage(stage_lines::Stage::begins);
  startUp(stage);
  miniTutorial(stage);
  closingSequence(stage);
  prepareSlots(stage);
  stage_lines::sayStage(stage_lines::Stage::ready);
  runMainLoop(stage);
}

}  // namespace lumaset
