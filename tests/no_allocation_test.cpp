// Nothing on the system's command path allocates: commands of every shape through the command
// library, the twin lookup, the host's call and the hand-off of the turn in both directions. A
// program of its own, as it links the counting allocation functions (tests/support); the host
// here is a stand-in that allocates nothing either.
#include <gtest/gtest.h>

#include <array>

#include "bridge/attach.h"
#include "bridge/hooks.h"
#include "bridge/issue.h"
#include "bridge/scheduler.h"
#include "commands/actor.h"
#include "commands/car.h"
#include "commands/marker.h"
#include "commands/player.h"
#include "commands/script_control.h"
#include "commands/world.h"
#include "support/counting_allocator.h"

namespace {

using namespace lumaset;

// The host stand-in: every conditional command is true (so every model is loaded at once) and
// every variable gets a handle.
alignas(8) std::array<std::uint8_t, 0x80> twinRecord{};
HostScript* twin() { return reinterpret_cast<HostScript*>(twinRecord.data()); }

void LUMASET_HOST_THISCALL answeringProcessCommand(HostScript* script) {
  for (unsigned k = 0; k < 4; ++k) setLocalSlot(script, k, 7);
  recordBytes(script)[kConditionFlagOffset] = 1;
}

constexpr int kRounds = 50;
std::atomic<int> rounds{0};

// One round: commands of every shape the library issues (integers, floats, names, variables
// in and out, creations that wait for their models), then the hand-back.
void oneRound(ScriptThread* self) {
  ScriptControl control;
  World world;
  control.nameThread("NOALLOC");
  control.isModelLoaded(191);
  world.showMessage("!WELC_1", 5000, 1);
  world.zoneSetting015C("STREET4", 1, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30);
  world.createCarGenerator(1, 2, 3, 4, 190, -1, -1, 0, 0, 0, 0, 10000);
  world.fade(1000, 1);
  world.isFading();
  Car car(self, 191, 5.47f, 960.943f, 9.973f, 0);
  car.setHeading(180);
  float x, y, z;
  car.getOffsetPosition(0, 3, 0, &x, &y, &z);
  Actor actor(self, 0);
  actor.create(4, 1, x, y, z);
  actor.orderCar01D5(car);
  Marker marker;
  marker.place(2.47f, 962.943f, 9.973f, 2);
  marker.remove();
  customTextFor("!WELC_2");
  ++rounds;
  yieldFor(self, 0);
}

unsigned long LUMASET_THREAD_ENTRY roundsThread(void* parameter) {
  auto* self = static_cast<ScriptThread*>(parameter);
  waitForFirstWake(self);
  for (;;) oneRound(self);
}

void firstScript() {
  initThreadList();
  startHeadScriptThread(&roundsThread);
}

TEST(NoAllocation, OnTheCommandPathOrInTheHandOffs) {
  attachSubstituteHost(&answeringProcessCommand, reinterpret_cast<std::uintptr_t>(twinRecord.data()));
  setFirstScript(&firstScript);
  onScriptStep(twin());  // the first script: the thread and its events are made here
  onScriptStep(twin());  // the first round, which may set up what a thread sets up once
  ASSERT_EQ(rounds.load(), 1) << "the stand-in host's thread took no turn";
  const long before = testing_support::allocationsMade();
  for (int i = 0; i < kRounds; ++i) onScriptStep(twin());
  const long during = testing_support::allocationsMade() - before;
  EXPECT_EQ(rounds.load(), kRounds + 1);
  EXPECT_EQ(during, 0) << "allocations in " << kRounds << " rounds of commands and hand-offs";
  onScriptShutdown();
}

}  // namespace
