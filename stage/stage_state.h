#pragma once
// Everything the stage thread keeps for its whole life. Only the stage thread touches it.
//
// A slot owns its object: filling the slot anew replaces the object and frees the old one, which
// issues nothing (the entity itself was removed with its own host command beforehand, or stays
// in the world on purpose).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "bridge/scheduler.h"
#include "commands/actor.h"
#include "commands/car.h"
#include "commands/flag.h"

namespace lumaset {

struct Point {
  float x, y, z;
};

inline constexpr Point stageSpawnPoint{350.0f, -527.0f, 10.0f};

inline constexpr std::size_t kGroupCount = 4;
inline constexpr std::size_t kMaxGroupSize = 4;  // group g holds g peds
inline constexpr std::size_t kCarSlotCount = 2;
inline constexpr std::size_t kInteriorActorCount = 5;
inline constexpr std::size_t kCarSpeedStepCount = 6;

// Replacing a slot's object frees the old one, which must issue nothing.
static_assert(std::is_trivially_destructible_v<Actor> && std::is_trivially_destructible_v<Car>);

// One group of actors: group g uses its first g peds.
struct ActorGroup {
  std::array<std::unique_ptr<Actor>, kMaxGroupSize> peds;
  Flag created = 0;  // its last ped has been confirmed
};

struct CarSlot {
  std::unique_ptr<Car> car;
  Flag created = 0;               // a menu has confirmed a car for the slot
  std::int32_t speedIndex = 0;    // the car's speed step, 0 while none has been chosen
};

// The two lists the car menus walk; each keeps its own model counter, shared by both slots.
enum class CarList : std::uint8_t { a, b };

struct StageState {
  static constexpr std::int32_t kActorType = 4;

  explicit StageState(ScriptThread* stageThread) : thread(stageThread) {}

  ScriptThread* thread;

  std::array<ActorGroup, kGroupCount> groups;
  std::unique_ptr<Actor> dummyActor;
  std::unique_ptr<Actor> spareActor;  // prepared at start-up; afterwards only delete-all touches it
  std::array<CarSlot, kCarSlotCount> carSlots;
  std::unique_ptr<Actor> previewActor;
  std::unique_ptr<Car> previewCar;
  std::unique_ptr<Car> startCar;
  std::array<std::unique_ptr<Actor>, kInteriorActorCount> interiorActors;

  Flag textDisplayOn = 0;
  Flag timeFrozen = 0;
  std::int32_t clockHour = 0;
  std::int32_t weatherIndex = 0;
  std::int32_t playerLevel = 0;
  Flag insideInterior = 0;
  Flag dummyCreated = 0;
  std::array<float, kCarSpeedStepCount> carSpeedSteps{5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 50.0f};
  std::int32_t actorModelId = 1;
  std::int32_t specialModelIndex = 1;
  std::array<std::int32_t, 2> carModelIds{130, 185};  // by CarList
  float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;

  // Ped p (from 1) of group g (from 1).
  std::unique_ptr<Actor>& ped(std::size_t g, std::size_t p) { return groups[g - 1].peds[p - 1]; }
  std::int32_t& carModelId(CarList list) { return carModelIds[static_cast<std::size_t>(list)]; }

  // The twelve actor slots in the order start-up prepares them and delete-all destroys them:
  // the groups' peds, the dummy, the spare.
  std::array<std::unique_ptr<Actor>*, 12> actorSlots() {
    return {&ped(1, 1), &ped(2, 1), &ped(2, 2), &ped(3, 1), &ped(3, 2), &ped(3, 3),
            &ped(4, 1), &ped(4, 2), &ped(4, 3), &ped(4, 4), &dummyActor, &spareActor};
  }

  // A stage actor of the given model, created at once at the point; every stage actor and car is
  // release-only and waits for its model on the stage thread.
  std::unique_ptr<Actor> newActor(std::int32_t model, Point at) {
    auto actor = emptyActor();
    actor->create(kActorType, model, at.x, at.y, at.z);
    return actor;
  }
  // A stage actor not yet created, for a caller that loads a special model first. Without the
  // memory for it, the stage thread ends there (makeOrEnd).
  std::unique_ptr<Actor> emptyActor() { return std::unique_ptr<Actor>(makeOrEnd<Actor>(thread, thread, Flag{1})); }
  std::unique_ptr<Car> newCar(std::int32_t model, Point at) {
    return std::unique_ptr<Car>(makeOrEnd<Car>(thread, thread, model, at.x, at.y, at.z, Flag{1}));
  }
};

}  // namespace lumaset
