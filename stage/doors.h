#pragma once
// The building entrances: walking into a door's entrance spot takes the player inside, walking
// into an exit spot brings the player out again. One flag for all doors says which way: the
// stage does not remember the door the player came in by, so any armed exit spot leads out.
#include <cstddef>
#include <memory>
#include <span>

#include "bridge/scheduler.h"
#include "commands/actor.h"
#include "commands/flag.h"
#include "stage/door_table.h"

namespace lumaset {

// What the doors use of the stage: the thread they wait on, the inside flag and the slots of the
// actors door 4 places inside.
struct DoorContext {
  ScriptThread* thread;
  Flag& insideInterior;
  std::span<std::unique_ptr<Actor>, kInteriorActorCount> interiorActors;
};

// Issues the spot tests in table order, without a wait between them, up to the first that counts
// (an entrance while outside, an exit while inside), which takes the player through its door; the
// tests after it are not issued. True when a door was taken, and the pass then ends; false after
// all 45 tests when none counted.
bool runDoorTests(DoorContext& context);

// The whole way through door d (from 1): the title, the fade out, the door's steps, the fade in.
void enterBuilding(DoorContext& context, std::size_t door);
void leaveBuilding(DoorContext& context, std::size_t door);

}  // namespace lumaset
