/*
 * Turns calls on a car into host commands. The constructor requests the model, waits for it and
 * lets the create command fill handle; every later method passes the address of handle as the
 * first argument of its command. Nothing checks the handle first, so the object is usable only
 * once its constructor has returned. The flag stored at construction matters only in release(),
 * where it picks how the car is given up.
 */
#include "commands/car.h"

#include <cstddef>
#include <type_traits>

#include "bridge/issue.h"
#include "commands/model_wait.h"

namespace lumaset {

// Code that holds just a Car* can bind that address as the variable, so handle has to stay the
// first member.
static_assert(offsetof(Car, handle) == 0, "the object's address is its handle variable");
// Scripts keep these on their stacks, and an ended script thread's stack is never unwound in the
// DLL: nothing may depend on a destructor running.
static_assert(std::is_trivially_destructible_v<Car>);

namespace {
constexpr std::uint32_t kCarModelPollMs = 250;
}

Car::Car(ScriptThread* owner, std::int32_t model, float x, float y, float z, Flag releaseOnlyFlag)
    : thread(owner), releaseOnly(releaseOnlyFlag) {
  // The wait comes first so that createCar names a model the host has reported loaded. The thread
  // gives up its turn meanwhile, and handle is still unwritten.
  requestModelAndWait(thread, model, kCarModelPollMs);
  issue<Cmd::createCar>(model, x, y, z, &handle);
}

void Car::destroy() { issue<Cmd::destroyCar>(&handle); }

void Car::release() {
  // Exactly one command goes out: with releaseOnly 1 it is releaseCar, and the return skips
  // destroyCar.
  if (releaseOnly != 0) {
    issue<Cmd::releaseCar>(&handle);
    return;
  }
  issue<Cmd::destroyCar>(&handle);
}

void Car::setHeading(float degrees) { issue<Cmd::setCarHeading>(&handle, degrees); }
void Car::setSpeed(float speed) { issue<Cmd::setSpeed>(&handle, speed); }
void Car::driveTo(float x, float y, float z) { issue<Cmd::driveTo>(&handle, x, y, z); }
void Car::setBehaviour(std::int32_t mode) { issue<Cmd::setBehaviour>(&handle, mode); }
void Car::setNormalDriving() { issue<Cmd::setNormalDriving>(&handle); }
void Car::setPsychoDriving() { issue<Cmd::setPsychoDriving>(&handle); }
void Car::setImmunities(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) {
  issue<Cmd::setImmunities>(&handle, a, b, c, d, e);
}

void Car::getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z) {
  issue<Cmd::getCarOffsetPosition>(&handle, dx, dy, dz, x, y, z);
}

std::int32_t Car::read0227() {
  // Zero is what the caller gets if the command leaves the variable unwritten.
  std::int32_t value = 0;
  issue<Cmd::read0227>(&handle, &value);
  return value;
}

std::uint32_t Car::isNearPoint01AF(float x, float y, float z, float rx, float ry, float rz, Flag flag) {
  return issue<Cmd::isNearPoint01AF>(&handle, x, y, z, rx, ry, rz, truth(flag));
}
void Car::setting00AE(std::int32_t value) { issue<Cmd::setting00AE>(&handle, value); }
void Car::setting020A(std::int32_t value) { issue<Cmd::setting020A>(&handle, value); }
void Car::setting02AA(Flag value) { issue<Cmd::setting02AA>(&handle, truth(value)); }
void Car::setting0397(Flag value) { issue<Cmd::setting0397>(&handle, truth(value)); }

}  // namespace lumaset
