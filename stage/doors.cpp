#include "stage/doors.h"

#include "scripts/shared_objects.h"
#include "stage/stage_lines.h"

namespace lumaset {
namespace {

using namespace door_table;

static_assert(kDoorCount == stage_lines::kDoors, "the stage's lines name every door");

constexpr std::int32_t kTitleMs = 3000;
constexpr std::int32_t kTitleStyle = 2;
constexpr std::int32_t kFadeMs = 500;
constexpr std::uint32_t kFadePollMs = 500;

bool playerIn(const Spot& spot) {
  Player& player = *sharedPlayer;
  if (spot.test == SpotTest::area)
    return player.isInArea02B3(spot.a.x, spot.a.y, spot.a.z, spot.b.x, spot.b.y, spot.b.z, spot.width, 0) != 0;
  return player.isNearPoint00F5(spot.a.x, spot.a.y, spot.a.z, spot.b.x, spot.b.y, spot.b.z, 0) != 0;
}

// Issues the spot's test to the host, then asks the flag: the test counts when the player is in
// the spot and the flag arms it (entrances while outside, exits while inside).
bool counts(const Spot& spot, bool entrance, Flag insideInterior) {
  const bool in = playerIn(spot);
  return in && (insideInterior != 0) != entrance;
}

void placeInteriorActors(DoorContext& context) {
  for (std::size_t i = 0; i < kInteriorActorCount; ++i) {
    const InteriorActor& placed = interiorActors[i];
    std::unique_ptr<Actor> actor(makeOrEnd<Actor>(context.thread, context.thread, Flag{1}));
    actor->create(StageState::kActorType, placed.model, placed.at.x, placed.at.y, placed.at.z);
    actor->setHeading(kInteriorActorHeading);
    actor->setting0243(kInteriorActorSetting0243);
    actor->performAction(kInteriorActorAction, kInteriorActorActionMs);
    context.interiorActors[i] = std::move(actor);
  }
}

// The five door 4's last way in placed, on every way out by door 4, whether they still stand or
// were discarded by an earlier way out: the host takes a removal of a gone actor as it takes the
// stage's deletes. Only before any way in by door 4 are there no handles to discard.
void discardInteriorActors(DoorContext& context) {
  for (std::unique_ptr<Actor>& actor : context.interiorActors)
    if (actor) actor->discard();
}

void runStep(DoorContext& context, const Step& step) {
  World& world = *sharedWorld;
  Player& player = *sharedPlayer;
  const Point& at = step.at;
  const Box& box = step.box;
  switch (step.op) {
    case Op::selectArea: return world.selectAreaInStage(step.number[0]);
    case Op::zoneSetting015C: {
      const ZoneInts& n = *step.ints;
      return world.zoneSetting015C(step.zone, step.number[0], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8],
                                   n[9], n[10]);
    }
    case Op::boxSetting022A: return world.boxSetting022A(box.x1, box.y1, box.z1, box.x2, box.y2, box.z2);
    case Op::boxSetting022B: return world.boxSetting022B(box.x1, box.y1, box.z1, box.x2, box.y2, box.z2);
    case Op::setting0395: return world.setting0395(static_cast<Flag>(step.number[0]), at.x, at.y, at.z, step.value);
    case Op::setting03AD: return world.setting03AD(step.number[0]);
    case Op::prepareArea: return world.prepareArea(at.x, at.y, at.z);
    case Op::setPosition: return player.setPosition(at.x, at.y, at.z);
    case Op::heading: return player.setHeading(step.value);
    case Op::setting04F9: return world.setting04F9(step.number[0], step.number[1]);
    case Op::setting04FA: return world.setting04FA(step.number[0]);
    case Op::command03C8: return player.command03C8();
    case Op::placeInteriorActors: return placeInteriorActors(context);
    case Op::discardInteriorActors: return discardInteriorActors(context);
  }
}

// The frame every way through a door shares; the controls stay locked while the screen is dark.
void passThrough(DoorContext& context, Flag inside, const char* title, const StepList& steps) {
  World& world = *sharedWorld;
  context.insideInterior = inside;
  if (title != nullptr) world.showTitleText(title, kTitleMs, kTitleStyle);
  sharedPlayer->lockControls(1);
  world.fade(kFadeMs, 0);
  waitWhileFading(context.thread, kFadePollMs);
  for (const Step& step : steps) runStep(context, step);
  world.fade(kFadeMs, 1);
  sharedPlayer->lockControls(0);
}

}  // namespace

bool runDoorTests(DoorContext& context) {
  const Flag inside = context.insideInterior;
  for (std::size_t d = 0; d < kDoorCount; ++d) {
    const Door& door = doors[d];
    if (counts(door.entrance, true, inside)) {
      enterBuilding(context, d + 1);
      return true;
    }
    for (std::size_t e = 0; e < door.exitCount; ++e) {
      if (!counts(door.exits[e], false, inside)) continue;
      leaveBuilding(context, d + 1);
      return true;
    }
  }
  return false;
}

void enterBuilding(DoorContext& context, std::size_t door) {
  const Door& entered = doors[door - 1];
  stage_lines::sayDoor(door, true);
  passThrough(context, 1, entered.entryTitle, entered.entrySteps);
}

void leaveBuilding(DoorContext& context, std::size_t door) {
  const Door& left = doors[door - 1];
  stage_lines::sayDoor(door, false);
  passThrough(context, 0, left.exitTitle, left.exitSteps);
}

}  // namespace lumaset
