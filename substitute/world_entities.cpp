// Actors, cars, markers, world objects, car generators and the player.
#include <algorithm>

#include "substitute/world_call.h"
#include "substitute/world_geometry.h"
#include "substitute/world_model.h"

namespace substitute {

using lumaset::Arg;

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enumerators. The creating
// handlers spell the same words out again for setHandle, and the two have to agree for effect
// words and warnings to match.
constexpr const char* kKindNames[] = {"actor", "car", "marker", "world object", "car generator", "player"};

// A special name follows the number, as in "model 109, name"; without one the text is just "model
// 109".
std::string modelWords(const EntityState& state) {
  std::string text = "model " + std::to_string(state.model);
  if (state.specialName) text += ", " + *state.specialName;
  return text;
}

}  // namespace

// ---- Handles -----------------------------------------------------------------------------------

std::int32_t WorldModel::create(Kind kind, EntityState state) {
  // The handle in the state passed in is ignored and replaced from a counter kept per kind, so
  // actor 3 and car 3 can both exist. The state is taken by value: the caller's copy keeps its 0,
  // and the caller must use the returned handle.
  const auto k = static_cast<std::size_t>(kind);
  state.handle = nextHandle_[k]++;
  Entity entity{{state.handle, state.model, state.position, state.heading}};
  if (state.specialName) {
    // Special names are stored once in a shared list and the entity keeps the position plus one,
    // which leaves 0 free to mean no special name. The first name in the list is kept as 1, and a
    // second entity with that name gets 1 again.
    auto known = std::find(specialNames_.begin(), specialNames_.end(), *state.specialName);
    if (known == specialNames_.end()) known = specialNames_.insert(known, *state.specialName);
    entity.specialName = static_cast<std::uint16_t>(known - specialNames_.begin() + 1);
  }
  // Actors and cars start their path with the place they are made at, so one that never moves
  // still has a point to show. The other kinds record no path here.
  Entity& made = entities_[k].add(std::move(entity));
  if (kind == Kind::actor || kind == Kind::car) stoodAt(made.path, state.position);
  return state.handle;
}

// Turns the compact record back into the form handed to callers, undoing the plus one that create
// adds to the position of the special name.
EntityState WorldModel::stateOf(const Entity& entity) const {
  const Place& place = entity.state;
  std::optional<std::string> name;
  if (entity.specialName != 0) name = specialNames_[entity.specialName - 1u];
  return {place.handle, place.model, std::move(name), place.position, place.heading};
}

// A gone entity keeps its last state, so a command on it is carried out on a record nobody sees.
WorldModel::Entity* WorldModel::find(Call& call, Kind kind, std::int32_t handle, bool goneIsOrdinary) {
  // nameRead acts on the variable read last, so callers read the handle's variable immediately
  // before calling this. It comes before the lookup so that the variable is named even when the
  // handle was never created.
  const auto k = static_cast<std::size_t>(kind);
  call.nameRead(handle, kKindNames[k]);
  Entity* found = entities_[k].find(handle);
  if (found == nullptr) {
    warn(call, named(kKindNames[k], handle) + " was never created");
    return nullptr;
  }
  // A null goneHow means the entity is live. A gone one is returned as well, after a warning, so a
  // non-null result does not prove that it is live; a caller that cares must test goneHow itself,
  // as isPlayer and remove do.
  if (found->goneHow == nullptr) return found;
  // remove passes goneIsOrdinary, so removing something twice gives a note, while other commands
  // on a gone entity give a warning such as "car 3 is gone (destroyed)".
  const std::string gone = named(kKindNames[k], handle) + " is gone (" + found->goneHow + ")";
  if (goneIsOrdinary) note(call, gone + " already");
  else warn(call, gone);
  return found;
}

// Gives pointers into the live state, so writing through them moves or turns the actor itself.
// When it returns false the pointers are left unset and must not be read.
bool WorldModel::placeOfActor(Call& call, std::int32_t handle, Vec3*& position, float*& heading) {
  // The place of the player's actor is kept in player_, not in its entity, whose position is not
  // updated as the player moves. An actorHandle of 0 means there is no player yet, so handle 0
  // must not match here.
  if (player_.actorHandle != 0 && handle == player_.actorHandle) {
    call.nameRead(handle, "actor");
    position = &player_.position;
    heading = &player_.heading;
    return true;
  }
  Entity* actor = find(call, Kind::actor, handle);
  if (actor == nullptr) return false;
  position = &actor->state.position;
  heading = &actor->state.heading;
  return true;
}

// True for a live player record alone. createPlayer marks the previous player as replaced, so an
// old handle gets a warning from find and the answer no, and the handlers then leave player_
// untouched.
bool WorldModel::isPlayer(Call& call, std::int32_t handle) {
  const Entity* player = find(call, Kind::player, handle);
  return player != nullptr && player->goneHow == nullptr;
}

CommandOutcome WorldModel::remove(Call& call, Kind kind, std::int32_t handle, const char* how) {
  const char* kindName = kKindNames[static_cast<std::size_t>(kind)];
  // Without a player actorHandle is 0, so the test for 0 keeps a command on handle 0 from being
  // taken for one on the player's actor; it goes on to find instead.
  if (kind == Kind::actor && handle == player_.actorHandle && handle != 0) {
    warn(call, "the player's actor stays in the world");
    return {};
  }
  Entity* entity = find(call, kind, handle, true);
  // An entity that is already gone keeps the reason it went first: a car destroyed and then
  // released stays "destroyed".
  if (entity == nullptr || entity->goneHow != nullptr) return {};
  // Just the pointer is stored, so how must outlive the entity; the callers here pass string
  // literals.
  entity->goneHow = how;
  return said([&] { return named(kindName, handle) + " " + how; });
}

// Copies the entities of one kind that are not gone. The player's actor is left out of the actors,
// because its entity does not follow the player's movements and would show a stale place.
std::vector<EntityState> WorldModel::live(Kind kind) const {
  std::vector<EntityState> result;
  for (const Entity& entity : entities_[static_cast<std::size_t>(kind)])
    if (entity.goneHow == nullptr && !(kind == Kind::actor && entity.state.handle == player_.actorHandle))
      result.push_back(stateOf(entity));
  return result;
}

std::vector<EntityState> WorldModel::actors() const { return live(Kind::actor); }
std::vector<EntityState> WorldModel::cars() const { return live(Kind::car); }
std::vector<EntityState> WorldModel::objects() const { return live(Kind::object); }
std::vector<EntityState> WorldModel::generators() const { return live(Kind::generator); }

// Markers have their own result type because they carry a style, which EntityState has no field
// for.
std::vector<MarkerState> WorldModel::markers() const {
  std::vector<MarkerState> result;
  for (const Entity& entity : entities_[static_cast<std::size_t>(Kind::marker)])
    if (entity.goneHow == nullptr) result.push_back({entity.state.handle, entity.state.position, entity.style});
  return result;
}

// ---- Creation ----------------------------------------------------------------------------------

namespace {
// Both ends are included: 1 and 106 pass, 0 and 107 do not. Models 107 to 129 are in neither this
// range nor the vehicles'.
constexpr bool isPerson(std::int32_t model) { return model >= 1 && model <= 106; }
constexpr bool isVehicle(std::int32_t model) { return model >= 130 && model <= 236; }
}  // namespace

CommandOutcome WorldModel::createActor(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  EntityState state{0, model, specialModelName(model), call.point<Arg::at>(), 0.0f};
  // At most one warning is given, and the actor is made either way so that the script gets a
  // handle to go on with. A special name excuses a model from the range but not from being loaded:
  // model 200 without one "is no person", while with one it is checked for loading.
  if (!isPerson(model) && !state.specialName) warn(call, "model " + std::to_string(model) + " is no person");
  else if (!modelLoaded(model)) warn(call, "model " + std::to_string(model) + " is not loaded");
  const std::int32_t handle = create(Kind::actor, state);
  call.setHandle<Arg::actor>(handle, "actor");
  return said([&] { return named("actor", handle) + " (" + modelWords(state) + ") created at " + words(state.position); });
}

// 0x0129 (car, actor type, model, handle) and 0x01C8 (car, actor type, model, seat, handle): the
// actor takes a seat in the car, and so stands where the car stands.
CommandOutcome WorldModel::createActorInCar(Call& call) {
  // The handle is kept because it is needed again after the actor is made: a car that exists, even
  // a gone one, gets the new actor as its driver for 0x0129. With 0x01C8 the car's driver is left
  // as it was.
  const std::int32_t car = call.variable<Arg::car>();
  const std::int32_t model = call.integer<Arg::model>();
  EntityState state{0, model, specialModelName(model), {0, 0, 0}, 0.0f};
  // A car that was never created leaves the actor at the origin with heading 0, after the warning
  // from find; the actor is made all the same. A gone car lends its last place.
  if (const Entity* vehicle = find(call, Kind::car, car)) {
    state.position = vehicle->state.position;
    state.heading = vehicle->state.heading;
  }
  if (!isPerson(model) && !state.specialName) warn(call, "model " + std::to_string(model) + " is no person");
  else if (!modelLoaded(model)) warn(call, "model " + std::to_string(model) + " is not loaded");
  const std::int32_t handle = create(Kind::actor, state);
  call.setHandle<Arg::actor>(handle, "actor");
  // Made without a seat, it takes the wheel.
  if (call.command() == lumaset::Cmd::createActorWith0129 && entities_[static_cast<std::size_t>(Kind::car)].find(car) != nullptr)
    drives_[car].driver = handle;
  return said([&] { return named("actor", handle) + " (" + modelWords(state) + ") created in car " + std::to_string(car); });
}

CommandOutcome WorldModel::createCar(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  // Heading 0 faces +y; the car keeps it until a heading command or a drive to a target turns it.
  const EntityState state{0, model, std::nullopt, call.point<Arg::at>(), 0.0f};
  if (!isVehicle(model)) warn(call, "model " + std::to_string(model) + " is no vehicle");
  else if (!modelLoaded(model)) warn(call, "model " + std::to_string(model) + " is not loaded");
  const std::int32_t handle = create(Kind::car, state);
  call.setHandle<Arg::car>(handle, "car");
  return said([&] { return named("car", handle) + " (" + modelWords(state) + ") created at " + words(state.position); });
}

// The host's fixed objects have negative models; they need no loading.
CommandOutcome WorldModel::createObject(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  const EntityState state{0, model, std::nullopt, call.point<Arg::at>(), 0.0f};
  if (model >= 0) checkModel(call, model);
  const std::int32_t handle = create(Kind::object, state);
  call.setHandle<Arg::object>(handle, "world object");
  return said([&] { return named("world object", handle) + " (" + modelWords(state) + ") created at " + words(state.position); });
}

// Model -1 lets the generator choose its cars.
CommandOutcome WorldModel::createGenerator(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  // The heading is a parameter here, unlike in the other creating commands, which start at 0 or
  // take the heading of a car. Whether the model is loaded is not checked.
  const EntityState state{0, model, std::nullopt, call.point<Arg::at>(), call.real<Arg::heading>()};
  if (model != -1 && !isVehicle(model)) warn(call, "model " + std::to_string(model) + " is no vehicle");
  const std::int32_t handle = create(Kind::generator, state);
  call.setHandle<Arg::generator>(handle, "car generator");
  return said([&] { return named("car generator", handle) + " (" + modelWords(state) + ") created at " + words(state.position); });
}

CommandOutcome WorldModel::placeMarker(Call& call) {
  const EntityState state{0, 0, std::nullopt, call.point<Arg::at>(), 0.0f};
  const std::int32_t handle = create(Kind::marker, state);
  // The style is no part of EntityState, so it is set on the stored entity once create has made
  // it. The lookup cannot come back empty, as the handle was made on the line before.
  entities_[static_cast<std::size_t>(Kind::marker)].find(handle)->style = call.integer<Arg::style>();
  call.setHandle<Arg::marker>(handle, "marker");
  return said([&] { return named("marker", handle) + " placed at " + words(state.position); });
}

// 0x03BC (x, y, z, radius, handle): a marker of style 0.
CommandOutcome WorldModel::placeMarker03BC(Call& call) {
  // The radius is not read, and no style is set, so the entity keeps its default one.
  const EntityState state{0, 0, std::nullopt, call.point<Arg::at>(), 0.0f};
  const std::int32_t handle = create(Kind::marker, state);
  call.setHandle<Arg::marker>(handle, "marker");
  return said([&] { return named("marker", handle) + " placed at " + words(state.position); });
}

// 0x0161 marks a car and 0x0162 an actor (target, style, a, handle); the marker is placed where
// its target stands when it is attached.
CommandOutcome WorldModel::attachMarker(Call& call) {
  // The two rows name their target differently, and reading a name the row does not give stops the
  // run, so the command must be told apart before the target is read.
  const bool onCar = call.command() == lumaset::Cmd::attachMarker0161;
  const std::int32_t target = onCar ? call.variable<Arg::car>() : call.variable<Arg::actor>();
  // The target's place is copied, so the marker does not follow it afterwards. For a target that
  // was never created the marker is still made, at the origin, and the script still gets its
  // handle.
  Vec3 position{0, 0, 0};
  if (onCar) {
    if (const Entity* car = find(call, Kind::car, target)) position = car->state.position;
  } else {
    Vec3* at;
    float* heading;
    if (placeOfActor(call, target, at, heading)) position = *at;
  }
  const std::int32_t handle = create(Kind::marker, {0, 0, std::nullopt, position, 0.0f});
  entities_[static_cast<std::size_t>(Kind::marker)].find(handle)->style = call.integer<Arg::style>();
  call.setHandle<Arg::marker>(handle, "marker");
  return said([&] { return named("marker", handle) + " placed on " + (onCar ? "car " : "actor ") + std::to_string(target); });
}

// ---- Removal -----------------------------------------------------------------------------------

CommandOutcome WorldModel::destroyActor(Call& call) {
  // Destroying, discarding and releasing share the same path through remove and differ in the word
  // stored as goneHow, which later warnings quote.
  return remove(call, Kind::actor, call.variable<Arg::actor>(), "destroyed");
}
CommandOutcome WorldModel::discardActor(Call& call) {
  return remove(call, Kind::actor, call.variable<Arg::actor>(), "discarded");
}
// A released entity is the host's again: it leaves the scripts' world, and its handle with it.
CommandOutcome WorldModel::releaseActor(Call& call) {
  return remove(call, Kind::actor, call.variable<Arg::actor>(), "released");
}
CommandOutcome WorldModel::destroyCar(Call& call) {
  return remove(call, Kind::car, call.variable<Arg::car>(), "destroyed");
}
CommandOutcome WorldModel::releaseCar(Call& call) {
  return remove(call, Kind::car, call.variable<Arg::car>(), "released");
}
CommandOutcome WorldModel::removeMarker(Call& call) {
  return remove(call, Kind::marker, call.variable<Arg::marker>(), "removed");
}

// ---- Headings, offsets, places -----------------------------------------------------------------

CommandOutcome WorldModel::setActorHeading(Call& call) {
  Vec3* position;
  float* heading;
  // Leaves before the pointers are used, since they are unset for an unknown actor. For the
  // player's actor the heading written next is the one in player_, the same one setPlayerHeading
  // changes.
  if (!placeOfActor(call, call.variable<Arg::actor>(), position, heading)) return {};
  *heading = call.real<Arg::heading>();
  return said([&] { return named("actor", call.variable<Arg::actor>()) + " turned to " + words(*heading); });
}

CommandOutcome WorldModel::setCarHeading(Call& call) {
  Entity* car = find(call, Kind::car, call.variable<Arg::car>());
  if (car == nullptr) return {};
  // A driven car with a speed and no target moves along this heading, so turning it changes its
  // course. While it has a target, driveCars turns it back to face that.
  car->state.heading = call.real<Arg::heading>();
  return said([&] { return named("car", call.variable<Arg::car>()) + " turned to " + words(car->state.heading); });
}

CommandOutcome WorldModel::setObjectHeading(Call& call) {
  Entity* object = find(call, Kind::object, call.variable<Arg::object>());
  if (object == nullptr) return {};
  object->state.heading = call.real<Arg::heading>();
  return said([&] { return named("world object", call.variable<Arg::object>()) + " turned to " + words(object->state.heading); });
}

// (entity, dx, dy, dz, x, y, z): the world point at the offset goes into the last three variables.
CommandOutcome WorldModel::writeOffset(Call& call, const std::string& who, Vec3 position, float heading) {
  const Vec3 offset = call.point<Arg::offset>();
  // The offset turns with the entity. From (10, 10, 0) at heading 90, which faces -x, the offset
  // (0, 5, 0) gives (5, 10, 0).
  const Vec3 point = offsetFrom(position, heading, offset);
  // The values are floats, so the overload that copies their bits into the 32-bit slot is chosen,
  // not a conversion to an integer. The row must mark all three variables as written back, or
  // setSlot stops the run.
  call.setVariable<Arg::pointX>(point.x);
  call.setVariable<Arg::pointY>(point.y);
  call.setVariable<Arg::pointZ>(point.z);
  return said([&] { return "offset " + words(offset) + " from " + who + " is " + words(point); });
}

CommandOutcome WorldModel::actorOffset(Call& call) {
  Vec3* position;
  float* heading;
  // For an unknown actor the three output variables are left as they were, because writeOffset is
  // not reached.
  if (!placeOfActor(call, call.variable<Arg::actor>(), position, heading)) return {};
  return writeOffset(call, named("actor", call.variable<Arg::actor>()), *position, *heading);
}

// The command gives an actor handle, not a player handle; placeOfActor answers with the player's
// own place when it is the player's actor.
CommandOutcome WorldModel::playerOffset(Call& call) { return actorOffset(call); }

CommandOutcome WorldModel::carOffset(Call& call) {
  const Entity* car = find(call, Kind::car, call.variable<Arg::car>());
  if (car == nullptr) return {};
  return writeOffset(call, named("car", call.variable<Arg::car>()), car->state.position, car->state.heading);
}

// (entity, x, y, z, rx, ry, rz, flag): the flag only asks the host to show the box.
CommandOutcome WorldModel::playerNear(Call& call) {
  // The box is noted before the handle is checked, so it is noted even when the answer is no
  // because the player is not live.
  noteSpot(call.point<Arg::at>(), call.point<Arg::halfSize>());
  if (!isPlayer(call, call.variable<Arg::player>())) return {false, {}};
  return {inBox(player_.position, call.point<Arg::at>(), call.point<Arg::halfSize>()), {}};
}

CommandOutcome WorldModel::actorNear(Call& call) {
  Vec3* position;
  float* heading;
  // Unlike playerNear, which refuses a replaced player, this judges a gone actor by its last
  // place, after the warning from find.
  if (!placeOfActor(call, call.variable<Arg::actor>(), position, heading)) return {false, {}};
  return {inBox(*position, call.point<Arg::at>(), call.point<Arg::halfSize>()), {}};
}

CommandOutcome WorldModel::carNear(Call& call) {
  const Entity* car = find(call, Kind::car, call.variable<Arg::car>());
  if (car == nullptr) return {false, {}};
  return {inBox(car->state.position, call.point<Arg::at>(), call.point<Arg::halfSize>()), {}};
}

// (player, x1, y1, z1, x2, y2, z2, width, flag)
CommandOutcome WorldModel::playerInArea(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {false, {}};
  return {inAngledArea(player_.position, call.point<Arg::at>(), call.point<Arg::to>(), call.real<Arg::width>()), {}};
}

// 0x0118 asks a question of the actor that the world has no answer to: it answers no.
CommandOutcome WorldModel::actorCheck(Call& call) {
  // Called to name the variable and to warn about an unknown or gone actor; its outcome is
  // dropped.
  onActor(call);
  return {false, {}};
}

// ---- Cars on the move --------------------------------------------------------------------------

CommandOutcome WorldModel::setSpeed(Call& call) {
  // Leaving here keeps a handle that was never created from adding an entry to drives_, which the
  // subscript below would do.
  if (find(call, Kind::car, call.variable<Arg::car>()) == nullptr) return {};
  // The speed lasts until the car reaches a target, where driveCars sets it to 0. Zero or less
  // holds the car still without clearing its target or driver.
  drives_[call.variable<Arg::car>()].speed = call.real<Arg::speed>();
  return said([&] { return named("car", call.variable<Arg::car>()) + " speed set to " + words(call.real<Arg::speed>()); });
}

// The car heads there once it has a driver and a speed (driveCars).
CommandOutcome WorldModel::driveTo(Call& call) {
  if (find(call, Kind::car, call.variable<Arg::car>()) == nullptr) return {};
  // A new target replaces the old one. The speed may be set before or after it, but a car that has
  // arrived has speed 0 and needs a new speed to set off again.
  drives_[call.variable<Arg::car>()].target = call.point<Arg::at>();
  return said([&] { return named("car", call.variable<Arg::car>()) + " drives to " + words(call.point<Arg::at>()); });
}

// (car, integer): the world has nothing to tell, so the integer reads 0.
CommandOutcome WorldModel::read0227(Call& call) {
  find(call, Kind::car, call.variable<Arg::car>());
  // Written even when the car is unknown, so the script does not go on with an old value in the
  // variable.
  call.setVariable<Arg::value>(std::int32_t{0});
  return {};
}

// ---- Commands that only name their entities ----------------------------------------------------

CommandOutcome WorldModel::onActor(Call& call) {
  // The pointers are there because placeOfActor asks for them. What counts is its side effect: the
  // variable gets its name and a bad handle its warning. The handlers below use find and isPlayer
  // for the same reason.
  Vec3* position;
  float* heading;
  placeOfActor(call, call.variable<Arg::actor>(), position, heading);
  return {};
}

CommandOutcome WorldModel::onCar(Call& call) {
  find(call, Kind::car, call.variable<Arg::car>());
  return {};
}

CommandOutcome WorldModel::onMarker(Call& call) {
  find(call, Kind::marker, call.variable<Arg::marker>());
  return {};
}

CommandOutcome WorldModel::onObject(Call& call) {
  find(call, Kind::object, call.variable<Arg::object>());
  return {};
}

CommandOutcome WorldModel::onGenerator(Call& call) {
  find(call, Kind::generator, call.variable<Arg::generator>());
  return {};
}

CommandOutcome WorldModel::onPlayer(Call& call) {
  isPlayer(call, call.variable<Arg::player>());
  return {};
}

CommandOutcome WorldModel::onActorAndPlayer(Call& call) {
  // Each variable is read directly before its own lookup, since nameRead can name just the
  // variable read last; reading both first would leave the actor's unnamed.
  onActor(call);
  isPlayer(call, call.variable<Arg::player>());
  return {};
}

CommandOutcome WorldModel::onActorAndCar(Call& call) {
  onActor(call);
  find(call, Kind::car, call.variable<Arg::car>());
  return {};
}

// The order that sends an actor to drive a car (the mini-tutorial's car, keys N and M): in the
// simulator the actor is at the wheel at once. The player's actor is never given the wheel.
CommandOutcome WorldModel::orderIntoCar(Call& call) {
  // This names both variables and gives the warnings, so the lookups below go straight to the
  // entities and do not warn a second time.
  onActorAndCar(call);
  const std::int32_t actor = call.variable<Arg::actor>(), car = call.variable<Arg::car>();
  // The player's actor has an entity too and would be found here, so it has to be excluded by
  // handle. driveCars moves the driver's entity, while the player's place is kept in player_. A
  // gone or unknown actor or car leaves the present driver in place.
  const Entity* driver = entities_[static_cast<std::size_t>(Kind::actor)].find(actor);
  const Entity* vehicle = entities_[static_cast<std::size_t>(Kind::car)].find(car);
  if (driver != nullptr && driver->goneHow == nullptr && vehicle != nullptr && vehicle->goneHow == nullptr &&
      actor != player_.actorHandle)
    drives_[car].driver = actor;
  return {};
}

// A car moves speed * frame a frame: towards its target, turned to face it, until it is there
// and stops; else along its heading (heading 0 faces +y, 90 faces -x, as offsets turn). Its driver sits in it.
void WorldModel::driveCars() {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  // Entries stay when their car or driver is gone and are looked up again by handle on each pass,
  // so a car whose driver is gone moves on once it is given another.
  for (auto& [handle, drive] : drives_) {
    Entity* car = entities_[static_cast<std::size_t>(Kind::car)].find(handle);
    Entity* driver = entities_[static_cast<std::size_t>(Kind::actor)].find(drive.driver);
    if (car == nullptr || car->goneHow != nullptr || driver == nullptr || driver->goneHow != nullptr || drive.speed <= 0) continue;
    // The speed is in world units per second and the frame in milliseconds: speed 20 with a frame
    // of 50 gives a step of 1.
    const double step = static_cast<double>(drive.speed) * options_.frameMs / 1000.0;
    Vec3& at = car->state.position;
    if (drive.target) {
      // The distance is measured on the ground alone; a difference in height does not delay
      // arrival.
      const double dx = drive.target->x - at.x, dy = drive.target->y - at.y, distance = std::hypot(dx, dy);
      // A car within one step is put exactly on the target, height included, so it cannot
      // overshoot and swing back. This also keeps a distance of 0 out of the division below.
      if (distance <= step) {
        at = *drive.target;
        // With the target cleared, a later speed sends the car on along the heading it arrived
        // with.
        drive.target.reset();
        drive.speed = 0;  // there: it stops
      } else {
        // From (0, 0) to (3, 4) the distance is 5, so a step of 1 leads to (0.6, 0.8). The height
        // stays as it is on the way.
        at.x = static_cast<float>(at.x + dx / distance * step);
        at.y = static_cast<float>(at.y + dy / distance * step);
        // The sign of dx is turned because headings grow from +y towards -x. A target straight
        // towards -x gives 90; one straight towards +x gives -90, which the next line makes 270.
        const double heading = std::atan2(-dx, dy) * kDegrees;
        car->state.heading = static_cast<float>(heading < 0 ? heading + 360 : heading);
      }
    } else {
      // Forward is +y in the car's own frame, and offsetFrom turns it by the heading.
      at = offsetFrom(at, car->state.heading, {0, static_cast<float>(step), 0});
    }
    // The driver takes the car's new position but keeps its own heading. Both paths get the point,
    // so the driver's path goes on while it rides.
    driver->state.position = at;
    stoodAt(car->path, at);
    stoodAt(driver->path, at);
  }
}

CommandOutcome WorldModel::onActorAndActor(Call& call) {
  Vec3* position;
  float* heading;
  placeOfActor(call, call.variable<Arg::actor>(), position, heading);
  // The second actor reuses the same two pointers, as neither place is needed. It is read after
  // the first lookup so that each variable gets its own name.
  placeOfActor(call, call.variable<Arg::other>(), position, heading);
  return {};
}

// ---- The player --------------------------------------------------------------------------------

// (number, x, y, z, handle): a new player, with a new actor, replaces the one before.
CommandOutcome WorldModel::createPlayer(Call& call) {
  // The old records must be retired first: player_ still holds their handles here and is
  // overwritten below. For a first player the lookups find nothing to retire.
  if (Entity* old = entities_[static_cast<std::size_t>(Kind::player)].find(player_.handle)) old->goneHow = "replaced";
  if (Entity* old = entities_[static_cast<std::size_t>(Kind::actor)].find(player_.actorHandle)) {
    // While the actor was the player's, its place was kept in player_. It is copied back so that
    // the gone entity keeps the last place the player stood.
    old->state.position = player_.position;
    old->goneHow = "replaced";
  }
  const Vec3 position = call.point<Arg::at>();
  // Player and actor handles come from separate counters, so the two numbers can differ.
  const std::int32_t handle = create(Kind::player, {0, 0, std::nullopt, position, 0.0f});
  const std::int32_t actor = create(Kind::actor, {0, 0, std::nullopt, position, 0.0f});
  // The whole state starts afresh, heading, model, level and control lock included. A requested
  // model is kept outside it and so survives, and playerPath_ simply goes on with the new
  // position.
  player_ = PlayerState{handle, actor, position, 0.0f, 0, "", false, 0};
  stoodAt(playerPath_, position);
  call.setHandle<Arg::player>(handle, "player");
  return said([&] { return named("player", handle) + " created at " + words(position) + " as actor " + std::to_string(actor); });
}

CommandOutcome WorldModel::getPlayerActor(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {};
  // createPlayer writes back just the player handle; this is how a script learns the handle of the
  // player's actor.
  call.setHandle<Arg::actor>(player_.actorHandle, "actor");
  return {};
}

// (player's actor, name): the name is applied by 0x0353; the host needs no load for it.
CommandOutcome WorldModel::requestPlayerModel(Call& call) {
  onActor(call);
  // A second request replaces the first, and nothing changes on the player until applyPlayerModel.
  requestedPlayerModel_ = call.name<Arg::name>();
  return said([&] { return "player model " + *requestedPlayerModel_ + " requested"; });
}

CommandOutcome WorldModel::applyPlayerModel(Call& call) {
  onActor(call);
  if (!requestedPlayerModel_) {
    warn(call, "no player model was requested");
    return {};
  }
  // The request is not cleared, so applying again, for instance after a new player was created,
  // dresses the player the same way.
  player_.model = *requestedPlayerModel_;
  return said([&] { return "player dressed as " + player_.model; });
}

// (player, free): 1 frees the controls, 0 locks them.
CommandOutcome WorldModel::lockControls(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {};
  // Any value other than 0 frees the controls.
  player_.controlsLocked = call.integer<Arg::free>() == 0;
  return said([&] { return player_.controlsLocked ? "player controls locked" : "player controls free"; });
}

CommandOutcome WorldModel::setPosition(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {};
  // The player's place lives in player_; the actor's entity is not moved with it, which is why
  // placeOfActor looks here first.
  player_.position = call.point<Arg::at>();
  stoodAt(playerPath_, player_.position);
  return said([&] { return "player moved to " + words(player_.position); });
}

CommandOutcome WorldModel::setPlayerHeading(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {};
  player_.heading = call.real<Arg::heading>();
  return said([&] { return "player turned to " + words(player_.heading); });
}

CommandOutcome WorldModel::setLevel(Call& call) {
  if (!isPlayer(call, call.variable<Arg::player>())) return {};
  player_.level = call.integer<Arg::level>();
  return said([&] { return "player level set to " + std::to_string(player_.level); });
}

// Moves the player without a command: there is no handle to check and there are no effect words,
// but the path is recorded as in setPosition.
void WorldModel::movePlayer(Vec3 position) {
  player_.position = position;
  stoodAt(playerPath_, position);
}

std::vector<Path> WorldModel::paths() const {
  std::vector<Path> result;
  // The player's path comes first and runs through all the players there have been, under the
  // present handle. It counts as live once a player exists.
  if (!playerPath_.empty()) result.push_back({Path::Kind::player, player_.handle, 0, playerPath_, player_.handle != 0});
  const std::pair<Kind, Path::Kind> kinds[] = {{Kind::actor, Path::Kind::actor}, {Kind::car, Path::Kind::car}};
  for (const auto& [kind, pathKind] : kinds)
    for (const Entity& entity : entities_[static_cast<std::size_t>(kind)]) {
      // The player's actor is skipped because its movement is already in playerPath_; its own
      // entity holds little more than the starting point.
      if (entity.path.empty() || (kind == Kind::actor && entity.state.handle == player_.actorHandle)) continue;
      // Gone actors and cars are kept in the result, with the last field false, unlike in the
      // lists made by live.
      result.push_back({pathKind, entity.state.handle, entity.state.model, entity.path, entity.goneHow == nullptr});
    }
  return result;
}

}  // namespace substitute
