/*
 * Turns calls on an actor object into host commands that share one handle variable, passed by
 * address so that a create command can fill it and later commands refer to it. The create methods
 * end by setting created, which release reads together with releaseOnly to choose its command.
 * Waiting for a model goes through the owning script thread, so those methods must run on that
 * thread.
 */
#include "commands/actor.h"

#include <cstddef>
#include <type_traits>

#include "commands/car.h"
#include "bridge/issue.h"
#include "commands/model_wait.h"
#include "commands/player.h"
#include "commands/script_control.h"

namespace lumaset {

static_assert(offsetof(Actor, handle) == 0, "the object's address is its handle variable");
// Scripts keep these on their stacks, and an ended script thread's stack is never unwound in the
// DLL: nothing may depend on a destructor running.
static_assert(std::is_trivially_destructible_v<Actor>);

namespace {
constexpr std::uint32_t kActorModelPollMs = 0;
}

// Starting created at 0 makes release issue nothing for an object that never got its actor.
Actor::Actor(ScriptThread* owner, Flag releaseOnlyFlag) : thread(owner), releaseOnly(releaseOnlyFlag), created(0) {}

// The wait comes before the create command because the turn may pass to the host meanwhile. A
// thread told to end during it leaves created at 0.
void Actor::create(std::int32_t actorType, std::int32_t model, float x, float y, float z) {
  requestModelAndWait(thread, model, kActorModelPollMs);
  issue<Cmd::createActor>(actorType, model, x, y, z, &handle);
  created = 1;
}

void Actor::createWith01C8(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model, std::int32_t seat) {
  requestModelAndWait(thread, model, kActorModelPollMs);
  issue<Cmd::createActorWith01C8>(vehicle, actorType, model, seat, &handle);
  created = 1;
}

void Actor::createWith0129(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model) {
  requestModelAndWait(thread, model, kActorModelPollMs);
  createWith0129NoWait(vehicle, actorType, model);
}

// Requests no model, so the caller must have it loaded already; createWith0129 does that and then
// comes here.
void Actor::createWith0129NoWait(std::int32_t* vehicle, std::int32_t actorType, std::int32_t model) {
  issue<Cmd::createActorWith0129>(vehicle, actorType, model, &handle);
  created = 1;
}

void Actor::loadSpecialModel(std::int32_t slot, const char* name) {
  specialSlot = slot;
  issue<Cmd::requestSpecialModel>(slot, name);
  issue<Cmd::loadRequestedModels>();
}

void Actor::modelCommand01B2(std::int32_t model, std::int32_t value) {
  // A model that is already loaded skips the request and wait, so the command goes out at once.
  if (ScriptControl{}.isModelLoaded(model) == 0) requestModelAndWait(thread, model, kActorModelPollMs);
  issue<Cmd::actorModelCommand01B2>(&handle, model, value);
}

// Requests and loads without asking first whether the model is present. The last command carries
// only the handle and on, not the model, so it has to come after the load.
void Actor::useModel052B(std::int32_t model, std::int32_t on) {
  issue<Cmd::requestModel>(model);
  issue<Cmd::loadRequestedModels>();
  issue<Cmd::useModel052B>(&handle, on);
}

// Neither this nor destroy looks at created or releaseOnly, so the caller must know that the
// handle is filled.
void Actor::discard() { issue<Cmd::discardActor>(&handle); }
void Actor::destroy() { issue<Cmd::destroyActor>(&handle); }

void Actor::release() {
  if (created == 0) return;
  // With created 1, releaseOnly 1 issues releaseActor and returns; releaseOnly 0 falls through to
  // destroyActor.
  if (releaseOnly != 0) {
    issue<Cmd::releaseActor>(&handle);
    return;
  }
  issue<Cmd::destroyActor>(&handle);
}

void Actor::setHeading(float degrees) { issue<Cmd::setActorHeading>(&handle, degrees); }
void Actor::getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z) {
  issue<Cmd::getActorOffsetPosition>(&handle, dx, dy, dz, x, y, z);
}
void Actor::moveTo0211(float x, float y) { issue<Cmd::moveTo0211>(&handle, x, y); }
void Actor::moveTo0239(float x, float y) { issue<Cmd::moveTo0239>(&handle, x, y); }
void Actor::performAction(std::int32_t action, std::int32_t ms) { issue<Cmd::performAction>(&handle, action, ms); }
void Actor::performAction04EB(std::int32_t action, std::int32_t ms) {
  issue<Cmd::performAction04EB>(&handle, action, ms);
}

// In these orders the other object's handle also goes by address, after this actor's, so both must
// be filled beforehand.
void Actor::orderPlayer01DF(Player& player) { issue<Cmd::orderPlayer01DF>(&handle, &player.playerHandle); }
void Actor::orderPlayer01D2(Player& player) { issue<Cmd::orderPlayer01D2>(&handle, &player.playerHandle); }
void Actor::orderPlayer020F(Player& player) { issue<Cmd::orderPlayer020F>(&handle, &player.playerHandle); }
void Actor::orderCar01D5(Car& car) { issue<Cmd::orderCar01D5>(&handle, &car.handle); }
void Actor::orderCar01D4(Car& car) { issue<Cmd::orderCar01D4>(&handle, &car.handle); }
void Actor::orderActor03F9(Actor& other, std::int32_t ms) { issue<Cmd::orderActor03F9>(&handle, &other.handle, ms); }
void Actor::order03E2() { issue<Cmd::order03E2>(&handle); }
void Actor::order011C() { issue<Cmd::order011C>(&handle); }
// Takes a bare handle pointer, so the caller can pass any handle variable, not just an Actor's.
void Actor::order01C9(std::int32_t* other) { issue<Cmd::order01C9>(&handle, other); }
void Actor::order01CA(std::int32_t* other) { issue<Cmd::order01CA>(&handle, other); }

void Actor::setting0243(std::int32_t value) { issue<Cmd::setting0243>(&handle, value); }
void Actor::setting0319(std::int32_t value) { issue<Cmd::setting0319>(&handle, value); }
void Actor::setting009C(std::int32_t value) { issue<Cmd::setting009C>(&handle, value); }
void Actor::setting011A(std::int32_t value) { issue<Cmd::setting011A>(&handle, value); }
void Actor::command01ED() { issue<Cmd::command01ED>(&handle); }
std::uint32_t Actor::check0118() { return issue<Cmd::check0118>(&handle); }
std::uint32_t Actor::isNearPoint00FE(float x, float y, float z, float rx, float ry, float rz, Flag flag) {
  // Only flag is converted, through truth; the six floats go on unchanged and the command's result
  // is returned as it is.
  return issue<Cmd::isNearPoint00FE>(&handle, x, y, z, rx, ry, rz, truth(flag));
}

}  // namespace lumaset
