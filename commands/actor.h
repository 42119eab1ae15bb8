#pragma once
// One actor in the world. The host handle is the first word, so the object's address can be bound
// as a command's variable; model waits yield on the thread the actor was constructed with, which
// must be the thread that creates it.
#include <cstdint>

#include "bridge/scheduler.h"
#include "commands/flag.h"

namespace lumaset {

class Car;
class Player;

class Actor {
 public:
  Actor(ScriptThread* thread, Flag releaseOnly);

  // Each waits for its model first (0 ms a round) and sets created.
  void create(std::int32_t actorType, std::int32_t model, float x, float y, float z);
  void createWith01C8(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model, std::int32_t seat);
  void createWith0129(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model);
  void createWith0129NoWait(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model);
  // Loads a named model into a special slot without waiting; it is then created as 108 + slot.
  void loadSpecialModel(std::int32_t slot, const char* name);
  // Waits for the model only when it is not loaded already.
  void modelCommand01B2(std::int32_t model, std::int32_t value);
  void useModel052B(std::int32_t model, std::int32_t on);

  // The object itself, whose first word is the handle. (A data member already carries the name
  // handle, so the accessor cannot.)
  Actor* object() { return this; }
  void discard();
  void destroy();
  // Lets the host keep the actor (releaseOnly) or removes it; a never-created actor is left alone.
  void release();

  void setHeading(float degrees);
  void getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z);
  void moveTo0211(float x, float y);
  void moveTo0239(float x, float y);
  void performAction(std::int32_t action, std::int32_t ms);
  void performAction04EB(std::int32_t action, std::int32_t ms);

  void orderPlayer01DF(Player& player);
  void orderPlayer01D2(Player& player);
  void orderPlayer020F(Player& player);
  void orderCar01D5(Car& car);
  void orderCar01D4(Car& car);
  void orderActor03F9(Actor& other, std::int32_t ms);
  void order03E2();
  void order011C();
  void order01C9(std::int32_t* other);
  void order01CA(std::int32_t* other);

  void setting0243(std::int32_t value);
  void setting0319(std::int32_t value);
  void setting009C(std::int32_t value);
  void setting011A(std::int32_t value);
  void command01ED();
  std::uint32_t check0118();
  std::uint32_t isNearPoint00FE(float x, float y, float z, float rx, float ry, float rz, Flag flag);

  std::int32_t handle;
  ScriptThread* thread;
  Flag releaseOnly;
  Flag created;
  std::int32_t specialSlot;
};

}  // namespace lumaset
