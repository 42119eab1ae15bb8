#pragma once
// One car in the world. Constructing a Car creates it: the model is requested and waited for on
// the given thread, 250 ms a round, before the create command writes the handle, the first word.
#include <cstdint>

#include "bridge/scheduler.h"
#include "commands/flag.h"

namespace lumaset {

class Car {
 public:
  Car(ScriptThread* owner, std::int32_t model, float x, float y, float z, Flag releaseOnlyFlag);

  // The object itself, whose first word is the handle (see Actor::object).
  Car* object() { return this; }
  void destroy();
  // Lets the host keep the car (releaseOnly) or removes it.
  void release();

  void setHeading(float degrees);
  void setSpeed(float speed);
  void driveTo(float x, float y, float z);
  void setBehaviour(std::int32_t mode);
  void setNormalDriving();
  void setPsychoDriving();
  void setImmunities(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e);

  void getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z);
  std::int32_t read0227();
  std::uint32_t isNearPoint01AF(float x, float y, float z, float rx, float ry, float rz, Flag flag);
  void setting00AE(std::int32_t value);
  void setting020A(std::int32_t value);
  void setting02AA(Flag value);
  void setting0397(Flag value);

  std::int32_t handle;
  ScriptThread* thread;
  Flag releaseOnly;
};

}  // namespace lumaset
