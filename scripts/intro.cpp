// The intro thread: the welcome over its fades, then the stage entry marker on the radar and the
// watch for the player walking into it, which starts the stage. It idles for the rest of its life.
#include "scripts/intro.h"

#include <new>

#include "bridge/scheduler.h"
#include "commands/car.h"
#include "commands/marker.h"
#include "scripts/shared_objects.h"

namespace lumaset {
namespace {

constexpr float kMarkerX = kStageMarker.x, kMarkerY = kStageMarker.y, kMarkerZ = kStageMarker.z;
constexpr float kArrivalHalfX = kStageMarker.halfX, kArrivalHalfY = kStageMarker.halfY,
                kArrivalHalfZ = kStageMarker.halfZ;
constexpr std::int32_t kWelcomeCarModel = 191;
constexpr std::uint32_t kWatchMs = 100;

// The marker lives in static storage: a fresh start that ends this thread before the player
// arrives forgets it without freeing anything, and the next run places a new one here.
alignas(Marker) unsigned char markerStorage[sizeof(Marker)];

platform::ThreadEntry stageEntry = nullptr;

void playWelcome(ScriptThread* self) {
  World& world = *sharedWorld;
  Player& player = *sharedPlayer;
  Car welcomeCar(self, kWelcomeCarModel, 5.47f, 960.943f, 9.973f, 0);
  welcomeCar.setHeading(0.0f);
  world.showTitleText("!WELC_0", 4000, 2);
  player.lockControls(1);
  world.fade(0, 0);
  waitWhileFading(self);
  world.setPresentationMode(1);
  world.fade(1000, 1);
  world.showMessage("!WELC_1", 5000, 1);
  yieldFor(self, 5100);
  world.showMessage("!WELC_2", 8000, 1);
  yieldFor(self, 8100);
  world.fade(1000, 0);
  waitWhileFading(self);
  world.setPresentationMode(0);
  world.restoreCamera();
  world.fade(1000, 1);
  waitWhileFading(self);
  player.lockControls(0);
}

[[noreturn]] void watchForStageEntry(ScriptThread* self) {
  std::uint8_t waitingForMarker = 1;
  Marker* stageMarker = nullptr;
  for (;;) {
    yieldFor(self, kWatchMs);
    if (waitingForMarker != 0) {
      if (markerWanted == 0) continue;
      markerWanted = 0;
      stageMarker = new (markerStorage) Marker;
      stageMarker->place(kMarkerX, kMarkerY, kMarkerZ, 2);
      waitingForMarker = 0;
      continue;
    }
    if (sharedPlayer->isNearPoint00F6(kMarkerX, kMarkerY, kMarkerZ, kArrivalHalfX, kArrivalHalfY, kArrivalHalfZ, 0) == 0)
      continue;
    // Off the radar; the object stays in its storage, removed and inert, until the next marker
    // is placed over it.
    if (stageMarker != nullptr) stageMarker->remove();
    stageMarker = nullptr;
    if (stageEntry != nullptr) startScriptThread(stageEntry);
    waitingForMarker = 1;
  }
}

}  // namespace

void setStageEntry(platform::ThreadEntry entry) { stageEntry = entry; }

unsigned long LUMASET_THREAD_ENTRY introScript(void* parameter) {
  auto* self = static_cast<ScriptThread*>(parameter);
  waitForFirstWake(self);
  playWelcome(self);
  watchForStageEntry(self);
}

}  // namespace lumaset
