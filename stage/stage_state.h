#pragma once
// Everything the stage thread keeps for its whole life. Only the stage thread touches it.
//
// A slot owns its object: filling the slot anew replaces the object and frees the old one, which
// issues nothing (the entity itself was removed with its own host command beforehand, or stays
// in the world on purpose).
#include <array>
#include <cstdint>
#include <memory>

#include "bridge/scheduler.h"
#include "commands/actor.h"
#include "commands/car.h"

namespace lumaset {

struct Point {
  float x, y, z;
};

inline constexpr Point stageSpawnPoint{350.0f, -527.0f, 10.0f};

struct StageState {
  static constexpr std::int32_t kActorType = 4;

  explicit StageState(ScriptThread* stageThread) : thread(stageThread) {}

  ScriptThread* thread;

  // Actor slots, in the order the start-up prepares them.
  std::unique_ptr<Actor> group1Ped1, group2Ped1, group2Ped2, group3Ped1, group3Ped2, group3Ped3, group4Ped1,
      group4Ped2, group4Ped3, group4Ped4, dummyActor, spareActor;
  std::unique_ptr<Car> car1, car2;
  std::unique_ptr<Actor> previewActor;
  std::unique_ptr<Car> previewCar;
  std::unique_ptr<Car> startCar;
  std::unique_ptr<Actor> interiorActor1, interiorActor2, interiorActor3, interiorActor4, interiorActor5;

  std::int32_t textDisplayOn = 0;
  std::int32_t timeFrozen = 0;
  std::int32_t clockHour = 0;
  std::int32_t weatherIndex = 0;
  std::int32_t playerLevel = 0;
  std::int32_t insideInterior = 0;
  std::int32_t group1Created = 0, group2Created = 0, group3Created = 0, group4Created = 0;
  std::int32_t car1Created = 0, car2Created = 0;
  std::int32_t dummyCreated = 0;
  std::int32_t car1SpeedIndex = 0, car2SpeedIndex = 0;
  std::array<float, 6> carSpeedSteps{5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 50.0f};
  std::int32_t actorModelId = 1;
  std::int32_t specialModelIndex = 1;
  std::int32_t carModelIdA = 130;
  std::int32_t carModelIdB = 185;
  float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;

  // The twelve actor slots in preparation order.
  std::array<std::unique_ptr<Actor>*, 12> actorSlots() {
    return {&group1Ped1, &group2Ped1, &group2Ped2, &group3Ped1, &group3Ped2, &group3Ped3,
            &group4Ped1, &group4Ped2, &group4Ped3, &group4Ped4, &dummyActor, &spareActor};
  }

  // A stage actor of the given model, created at once at the point; every stage actor and car is
  // release-only and waits for its model on the stage thread.
  std::unique_ptr<Actor> newActor(std::int32_t model, Point at) {
    auto actor = std::make_unique<Actor>(thread, 1);
    actor->create(kActorType, model, at.x, at.y, at.z);
    return actor;
  }
  std::unique_ptr<Car> newCar(std::int32_t model, Point at) {
    return std::make_unique<Car>(thread, model, at.x, at.y, at.z, 1);
  }
};

}  // namespace lumaset
