/*
 * Carries out decoded commands on a simulated world and lets its time pass. A compile-time table
 * pairs a command's id with a member function; execute runs that handler and returns what it did
 * as an outcome, into which warn and note feed their messages through current_ while the handler
 * runs. Models move from requested_ to loading_ to loaded_: a request fills the first set, a load
 * command starts the countdown, and endFrame finishes it. Fades are kept as an end time and
 * compared with clock_, which execute and endFrame both set, so they need no work per frame.
 */
#include "substitute/world_model.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "bridge/command_table.h"
#include "substitute/world_call.h"

namespace substitute {

using lumaset::Arg;
using lumaset::Cmd;

// The command dispatch: one row for each row of the command table, in its order, so a command's
// id is its row. 0x0001 and 0x00D7 never reach the world (the interpreter carries them out
// itself); 0x04BB stands twice.
struct WorldDispatch {
  struct Row {
    Cmd command;
    WorldModel::Handler handler;
  };
  using W = WorldModel;
  // Commands that differ only in details the world does not model share a handler, and noEffect
  // stands for those that change nothing here. A new command needs its row at the same position as
  // in the command table, because lookup goes by index alone.
  static constexpr Row kRows[] = {
      {Cmd::requestModel, &W::requestModel},
      {Cmd::loadRequestedModels, &W::loadRequestedModels},
      {Cmd::createCar, &W::createCar},
      {Cmd::requestSpecialModel, &W::requestSpecialModel},
      {Cmd::createActor, &W::createActor},
      {Cmd::destroyActor, &W::destroyActor},
      {Cmd::setWeather, &W::setWeather},
      {Cmd::lockWeather, &W::lockWeather},
      {Cmd::fadeSetup, &W::noEffect},
      {Cmd::fadeStart, &W::fadeStart},
      {Cmd::isFading, &W::isFadingNow},
      {Cmd::lockControls, &W::lockControls},
      {Cmd::nameThread, &W::noEffect},
      {Cmd::setting01F0, &W::noEffect},
      {Cmd::setting0111, &W::noEffect},
      {Cmd::setClock, &W::setClock},
      {Cmd::prepareAreaXY, &W::noEffect},
      {Cmd::prepareArea, &W::noEffect},
      {Cmd::createPlayer, &W::createPlayer},
      {Cmd::getPlayerActor, &W::getPlayerActor},
      {Cmd::requestPlayerModel, &W::requestPlayerModel},
      {Cmd::applyPlayerModel, &W::applyPlayerModel},
      {Cmd::selectArea, &W::selectArea},
      {Cmd::order03E2, &W::onActor},
      {Cmd::order011C, &W::onActor},
      {Cmd::orderCar01D4, &W::onActorAndCar},
      {Cmd::orderCar01D5, &W::orderIntoCar},
      {Cmd::unused0229, &W::noEffect},
      {Cmd::wait, &W::noEffect},
      {Cmd::startThread, &W::noEffect},
      {Cmd::endThread, &W::noEffect},
      {Cmd::destroyCar, &W::destroyCar},
      {Cmd::setCarHeading, &W::setCarHeading},
      {Cmd::getCarOffsetPosition, &W::carOffset},
      {Cmd::setSpeed, &W::setSpeed},
      {Cmd::isModelLoaded, &W::isModelLoaded},
      {Cmd::createActorWith0129, &W::createActorInCar},
      {Cmd::createActorWith01C8, &W::createActorInCar},
      {Cmd::driveTo, &W::driveTo},
      {Cmd::setting00AE, &W::onCar},
      {Cmd::setting02AA, &W::onCar},
      {Cmd::actorModelCommand01B2, &W::onActor},
      {Cmd::command01ED, &W::onActor},
      {Cmd::setting0243, &W::onActor},
      {Cmd::setting0319, &W::onActor},
      {Cmd::setting0394, &W::noEffect},
      {Cmd::command0110, &W::onPlayer},
      {Cmd::setting020A, &W::onCar},
      {Cmd::releaseActor, &W::releaseActor},
      {Cmd::releaseCar, &W::releaseCar},
      {Cmd::setLevel010D, &W::setLevel},
      {Cmd::setting0222, &W::onPlayer},
      {Cmd::setting035E, &W::onPlayer},
      {Cmd::setting055E, &W::onPlayer},
      {Cmd::setting055F, &W::onPlayer},
      {Cmd::setting0330, &W::onPlayer},
      {Cmd::setting055D, &W::onPlayer},
      {Cmd::read0227, &W::read0227},
      {Cmd::showTitleText, &W::showTitleText},
      {Cmd::showMessage, &W::showMessage},
      {Cmd::showNumberTextAlt, &W::showNumberText},
      {Cmd::setting0397, &W::onCar},
      {Cmd::setPresentationMode, &W::setPresentationMode},
      {Cmd::cameraSetting0373, &W::noEffect},
      {Cmd::pointCameraAt0158, &W::noEffect},
      {Cmd::pointCameraAtActor, &W::pointCameraAtActor},
      {Cmd::pointCameraAt, &W::pointCameraAt},
      {Cmd::restoreCamera, &W::restoreCamera},
      {Cmd::setCameraPosition, &W::setCameraPosition},
      {Cmd::orderPlayer01DF, &W::onActorAndPlayer},
      {Cmd::attachMarker0161, &W::attachMarker},
      {Cmd::attachMarker0162, &W::attachMarker},
      {Cmd::removeMarker, &W::removeMarker},
      {Cmd::markerSetting0165, &W::onMarker},
      {Cmd::markerSetting0168, &W::onMarker},
      {Cmd::setBehaviour, &W::onCar},
      {Cmd::order01C9, &W::onActorAndActor},
      {Cmd::order01CA, &W::onActorAndActor},
      {Cmd::check0118, &W::actorCheck},
      {Cmd::isNearPoint00F6, &W::playerNear},
      {Cmd::placeMarker, &W::placeMarker},
      {Cmd::isNearPoint00F5, &W::playerNear},
      {Cmd::isNearPoint00FE, &W::actorNear},
      {Cmd::isNearPoint01AF, &W::carNear},
      {Cmd::setPlayerHeading, &W::setPlayerHeading},
      {Cmd::playerModelCommand01B1, &W::onPlayer},
      {Cmd::setting0109, &W::onPlayer},
      {Cmd::registerPoint016C, &W::noEffect},
      {Cmd::registerPoint016D, &W::noEffect},
      {Cmd::releaseModel, &W::releaseModel},
      {Cmd::discardActor, &W::discardActor},
      {Cmd::getPlayerOffsetPosition, &W::playerOffset},
      {Cmd::orderPlayer020F, &W::onActorAndPlayer},
      {Cmd::performAction, &W::onActor},
      {Cmd::unused03F3, &W::noEffect},
      {Cmd::performAction04EB, &W::onActor},
      {Cmd::orderPlayer01D2, &W::onActorAndPlayer},
      {Cmd::setting009C, &W::onActor},
      {Cmd::setPsychoDriving, &W::onCar},
      {Cmd::setNormalDriving, &W::onCar},
      {Cmd::setImmunities, &W::onCar},
      {Cmd::setting018C, &W::noEffect},
      {Cmd::unused0054, &W::noEffect},
      {Cmd::orderActor03F9, &W::onActorAndActor},
      {Cmd::showNumberText, &W::showNumberText},
      {Cmd::setActorHeading, &W::setActorHeading},
      {Cmd::command00BE, &W::noEffect},
      {Cmd::placeMarker03BC, &W::placeMarker03BC},
      {Cmd::boxSetting022B, &W::noEffect},
      {Cmd::boxSetting01E8, &W::noEffect},
      {Cmd::zoneSetting015C, &W::noEffect},
      {Cmd::zoneSetting0152, &W::noEffect},
      {Cmd::zoneSetting04EC, &W::noEffect},
      {Cmd::zoneSetting0324, &W::noEffect},
      {Cmd::boxSetting022A, &W::noEffect},
      {Cmd::selectAreaInStage, &W::selectArea},
      {Cmd::setting0395, &W::noEffect},
      {Cmd::setting03AD, &W::noEffect},
      {Cmd::setPosition, &W::setPosition},
      {Cmd::isInArea02B3, &W::playerInArea},
      {Cmd::setting04F9, &W::noEffect},
      {Cmd::setting04FA, &W::noEffect},
      {Cmd::command03C8, &W::noEffect},
      {Cmd::createObject, &W::createObject},
      {Cmd::setting030D, &W::noEffect},
      {Cmd::setting030C, &W::noEffect},
      {Cmd::objectSetting034D, &W::onObject},
      {Cmd::setObjectHeading, &W::setObjectHeading},
      {Cmd::objectSetting0566, &W::onObject},
      {Cmd::loadNamedSet04ED, &W::noEffect},
      {Cmd::namedSet04EF, &W::noEffect},
      {Cmd::setting011A, &W::onActor},
      {Cmd::createCarGenerator, &W::createGenerator},
      {Cmd::setGeneratorMode, &W::onGenerator},
      {Cmd::areaSetting0363, &W::noEffect},
      {Cmd::areaSetting03B6, &W::noEffect},
      {Cmd::objectSetting0392, &W::onObject},
      {Cmd::setting0235, &W::noEffect},
      {Cmd::setting0236, &W::noEffect},
      {Cmd::getActorOffsetPosition, &W::actorOffset},
      {Cmd::moveTo0211, &W::onActor},
      {Cmd::moveTo0239, &W::onActor},
      {Cmd::useModel052B, &W::onActor},
  };

  // Compares each row's command value with its index, then the row count with the table's, so a
  // swapped, missing or surplus row makes the result false.
  static constexpr bool inTableOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      if (static_cast<std::size_t>(kRows[i].command) != i) return false;
    return std::size(kRows) == lumaset::kCommandCount;
  }

  // Indexes directly without a search or a range check; the id must be one of the command table's,
  // which the assertion below ties to the rows.
  static WorldModel::Handler handlerFor(Cmd id) { return kRows[static_cast<std::size_t>(id)].handler; }
};

// Stands outside the struct because a constexpr member function cannot be evaluated at compile
// time until its class is complete.
static_assert(WorldDispatch::inTableOrder(), "one dispatch row for every command, in the table's order");

// Handles of each kind start at 1, which leaves 0 free to mean "none", as in the player's and
// camera's state.
WorldModel::WorldModel(const HostOptions& options) : options_(options) { nextHandle_.fill(1); }

// The clock is set before the handler runs, since fades and warnings are timed by it. The
// handler's own return value supplies the condition and the effect; names, texts, warnings and
// notes are filled in afterwards and replace whatever it put there.
CommandOutcome WorldModel::execute(const DecodedCommand& command, CommandContext& context) {
  clock_ = context.now();
  Call call(command, context, describing_);
  CommandOutcome gathered;  // texts, warnings and notes, while the handler runs
  // Points at a local, so it must be cleared again before this function returns; warn and note
  // test it for null.
  current_ = &gathered;
  CommandOutcome outcome = (this->*WorldDispatch::handlerFor(command.info->id))(call);
  current_ = nullptr;
  // Gives a test without words of its own a visible result. A command without a condition keeps
  // its empty effect, meaning there was nothing to see.
  if (describing_ && outcome.condition && outcome.effect.empty()) outcome.effect = *outcome.condition ? "yes" : "no";
  outcome.names = call.takeNames();
  outcome.texts = std::move(gathered.texts);
  outcome.warnings = std::move(gathered.warnings);
  outcome.notes = std::move(gathered.notes);
  return outcome;
}

// A warning can go to two places: the lasting history, stamped with the clock, and the outcome of
// the running command. The history takes a copy first because the second step moves the string
// away.
void WorldModel::warn(const Call& call, const std::string& what) {
  std::string message = std::string(call.commandName()) + ": " + what;
  if (options_.keepHistory) warnings_.push_back({clock_, message});
  if (current_ != nullptr) current_->warnings.push_back(std::move(message));
}

// Unlike a warning, a note never enters the history; outside a running command it is dropped.
void WorldModel::note(const Call& call, const std::string& what) {
  if (current_ != nullptr) current_->notes.push_back(std::string(call.commandName()) + ": " + what);
}

// Appends a position unless it equals the last one exactly, so standing still adds nothing while
// coming back to an earlier place is recorded again.
void WorldModel::stoodAt(std::vector<Vec3>& path, Vec3 position) {
  if (!options_.trackPaths) return;
  if (!path.empty()) {
    const Vec3& last = path.back();
    if (last.x == position.x && last.y == position.y && last.z == position.z) return;
  }
  // A full path gives up its newest point for the present one: the first 4095 points stay, and the
  // last is still where the thing stands now.
  if (path.size() == kMostPathPoints) path.pop_back();
  path.push_back(position);
}

// Keeps the first 256 distinct boxes and ignores later ones. Boxes are compared byte by byte,
// which works because Vec3 is three floats without padding; it treats 0.0 and -0.0 as different.
void WorldModel::noteSpot(Vec3 centre, Vec3 halfSize) {
  if (!options_.trackPaths || testedSpots_.size() == kMostTestedSpots) return;
  for (const TestedSpot& spot : testedSpots_)
    if (std::memcmp(&spot.centre, &centre, sizeof centre) == 0 && std::memcmp(&spot.halfSize, &halfSize, sizeof halfSize) == 0)
      return;
  testedSpots_.push_back({centre, halfSize});
}

// ---- Models ----------------------------------------------------------------------------------
//
// A requested model starts loading with the next load command and is loaded once that many frames
// have ended. The host's models:
//   1 to 106     people
//   109 to 129   the special models of slots 1 to 21 (108 + slot), while their slot holds a name
//   130 to 236   vehicles
//   237 to 299   other things the host carries
// World objects also take the negative models of the host's fixed objects.

namespace {
constexpr std::int32_t kSpecialBase = 108;
constexpr std::int32_t kSpecialSlots = 21;

struct ModelRange {
  std::int32_t first, last;
};
constexpr ModelRange kPeople{1, 106};
constexpr ModelRange kVehicles{130, 236};
constexpr ModelRange kThings{237, 299};

constexpr bool within(ModelRange range, std::int32_t model) { return model >= range.first && model <= range.last; }
// Tests the number range only, 109 to 129; whether the slot behind it holds a name is for the
// caller to check.
constexpr bool isSpecialModel(std::int32_t model) {
  return model > kSpecialBase && model <= kSpecialBase + kSpecialSlots;
}
}  // namespace

// A special model counts as known only while its slot is named: model 112 is slot 4, and before
// slot 4 gets a name it draws the same warning as a number outside the ranges.
bool WorldModel::checkModel(Call& call, std::int32_t model) {
  if (within(kPeople, model) || within(kVehicles, model) || within(kThings, model)) return true;
  if (isSpecialModel(model) && specialSlots_.count(model - kSpecialBase) != 0) return true;
  warn(call, "unknown model " + std::to_string(model));
  return false;
}

// Does nothing for a model already loaded or on its way, so asking again cannot restart a
// countdown. Repeated requests before a load command merge in the set.
void WorldModel::requestLoad(std::int32_t model) {
  if (loaded_.count(model) != 0 || loading_.count(model) != 0) return;
  requested_.insert(model);
}

CommandOutcome WorldModel::requestModel(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  if (!checkModel(call, model)) return {};
  requestLoad(model);
  return said([&] { return "model " + std::to_string(model) + " requested"; });
}

// Starts all waiting models together. They are listed in ascending order, as the set holds them:
// requests for 130 and then 7 give "loading models 7, 130".
CommandOutcome WorldModel::loadRequestedModels(Call&) {
  if (requested_.empty()) return {};
  std::string list;
  for (const std::int32_t model : requested_) {
    list += (list.empty() ? "" : ", ") + std::to_string(model);
    // Zero frames must bypass loading_: endFrame decrements before it tests, and an unsigned count
    // of 0 would wrap to 4294967295 frames.
    if (options_.modelLoadFrames == 0) {
      loaded_.insert(model);
    } else {
      loading_[model] = options_.modelLoadFrames;
    }
  }
  requested_.clear();
  return said([&] { return "loading models " + list; });
}

// The number is not checked against the known ranges, so an unknown model is simply reported as
// not loaded, without a warning.
CommandOutcome WorldModel::isModelLoaded(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  const bool loaded = loaded_.count(model) != 0;
  return said(loaded, [&] { return "model " + std::to_string(model) + (loaded ? " is loaded" : " is not loaded"); });
}

// A slot given a new name loads afresh; the same name again changes nothing.
CommandOutcome WorldModel::requestSpecialModel(Call& call) {
  const std::int32_t slot = call.integer<Arg::slot>();
  const std::string name = call.name<Arg::name>();
  if (slot < 1 || slot > kSpecialSlots) {
    warn(call, "no special-model slot " + std::to_string(slot));
    return {};
  }
  const std::int32_t model = kSpecialBase + slot;
  const auto held = specialSlots_.find(slot);
  if (held == specialSlots_.end() || held->second != name) {
    specialSlots_[slot] = name;
    // Both entries must go before requestLoad, which would otherwise return early and leave the
    // new name without a load of its own.
    loaded_.erase(model);
    loading_.erase(model);
  }
  requestLoad(model);
  return said([&] { return "special model " + name + " requested in slot " + std::to_string(slot); });
}

// Removes the model at whatever stage it has reached, so a load under way is cancelled too. A
// special slot keeps its name, and its model can therefore be requested again by number.
CommandOutcome WorldModel::releaseModel(Call& call) {
  const std::int32_t model = call.integer<Arg::model>();
  if (!checkModel(call, model)) return {};
  loaded_.erase(model);
  loading_.erase(model);
  requested_.erase(model);
  return said([&] { return "model " + std::to_string(model) + " released"; });
}

// The name is available from the moment it is requested, before the model has finished loading.
std::optional<std::string> WorldModel::specialModelName(std::int32_t model) const {
  if (!isSpecialModel(model)) return std::nullopt;
  const auto held = specialSlots_.find(model - kSpecialBase);
  if (held == specialSlots_.end()) return std::nullopt;
  return held->second;
}

void WorldModel::endFrame(std::uint32_t now) {
  // Moves the clock to the end of the frame, or leaves it at now if the sum wraps: 4294967290 + 20
  // would give 14, and time would run backwards.
  clock_ = now + options_.frameMs < now ? now : now + options_.frameMs;
  for (auto it = loading_.begin(); it != loading_.end();) {
    // With a count of 3 the frame ends leave 2, then 1, then 0, and the model is loaded at the
    // third. Erasing returns the next iterator, so only the branch that keeps the entry advances
    // by itself.
    if (--it->second != 0) {
      ++it;
      continue;
    }
    loaded_.insert(it->first);
    it = loading_.erase(it);
  }
  driveCars();
}

// ---- The world as a whole ---------------------------------------------------------------------

// A fade runs for its virtual duration from the moment it starts; the screen is black from the
// start of a fade out and clear once a fade in has ended.
CommandOutcome WorldModel::fadeStart(Call& call) {
  std::int32_t ms = call.integer<Arg::ms>();
  const std::int32_t direction = call.integer<Arg::direction>();
  if (ms < 0) {
    warn(call, "negative duration " + std::to_string(ms) + " ms, taken as 0");
    ms = 0;
  }
  if (direction != 0 && direction != 1) warn(call, "direction " + std::to_string(direction) + " taken as a fade in");
  const bool out = direction == 0;
  // Set at once in both directions. During a fade in it is already false, and screenFaded relies
  // on isFading until the end time.
  black_ = out;
  const auto duration = static_cast<std::uint32_t>(ms);
  // Compares against the room left before adding, so a sum past the largest value is held there
  // instead of wrapping into the past. At clock 1000, a fade of 500 ms ends at 1500.
  fadeEndMs_ = duration > UINT32_MAX - clock_ ? UINT32_MAX : clock_ + duration;
  if (ms == 0) return said([&] { return out ? "screen black" : "screen clear"; });
  return said([&] { return std::string("screen fading ") + (out ? "out" : "in") + " over " + std::to_string(ms) + " ms"; });
}

// Leaves the effect empty, so execute words the answer as "yes" or "no".
CommandOutcome WorldModel::isFadingNow(Call&) { return {isFading(), {}}; }

// The end itself is no longer fading: a fade ending at 1500 is running at 1499 and over at 1500. A
// duration of 0 thus never counts as fading.
bool WorldModel::isFading() const { return fadeEndMs_ > clock_; }

bool WorldModel::screenFaded() const { return black_ || isFading(); }

// Both values are checked before either is stored, so a refused time leaves the clock as it was.
CommandOutcome WorldModel::setClock(Call& call) {
  const std::int32_t hours = call.integer<Arg::hours>();
  const std::int32_t minutes = call.integer<Arg::minutes>();
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
    warn(call, "no time of day " + std::to_string(hours) + ":" + std::to_string(minutes));
    return {};
  }
  clockHours_ = hours;
  clockMinutes_ = minutes;
  char text[32];
  std::snprintf(text, sizeof text, "clock set to %02d:%02d", static_cast<int>(hours), static_cast<int>(minutes));
  // Returning the local buffer is fine because said calls the lambda immediately and copies the
  // characters into the effect string.
  return said([&] { return text; });
}

namespace {
// Weathers are numbered from 0, so 0 to 5 are accepted.
constexpr std::int32_t kWeathers = 6;
}

// Sets the weather the command names, or warns of one the host does not have.
bool WorldModel::takeWeather(Call& call) {
  const std::int32_t weather = call.integer<Arg::weather>();
  if (weather < 0 || weather >= kWeathers) {
    warn(call, "no weather " + std::to_string(weather));
    return false;
  }
  weather_ = weather;
  return true;
}

CommandOutcome WorldModel::setWeather(Call& call) {
  if (!takeWeather(call)) return {};
  return said([&] { return "weather set to " + std::to_string(weather_); });
}

// The weather is checked first, so a refused one leaves both the weather and the lock flag
// unchanged.
CommandOutcome WorldModel::lockWeather(Call& call) {
  if (!takeWeather(call)) return {};
  weatherLocked_ = true;
  return said([&] { return "weather locked to " + std::to_string(weather_); });
}

// The area is stored with the player's state. Negative numbers are refused with a warning; there
// is no upper limit.
CommandOutcome WorldModel::selectArea(Call& call) {
  const std::int32_t area = call.integer<Arg::area>();
  if (area < 0) {
    warn(call, "no area " + std::to_string(area));
    return {};
  }
  player_.area = area;
  return said([&] { return "area " + std::to_string(area) + " selected"; });
}

CommandOutcome WorldModel::setPresentationMode(Call& call) {
  presentationMode_ = call.integer<Arg::on>() != 0;
  return said([&] { return presentationMode_ ? "presentation mode on" : "presentation mode off"; });
}

// Replaces the whole camera state, which also drops any point or actor it was looking at. A script
// that wants both must place the camera first and aim it afterwards.
CommandOutcome WorldModel::setCameraPosition(Call& call) {
  camera_ = CameraState{false, call.point<Arg::at>(), std::nullopt, 0};
  return said([&] { return "camera placed at " + words(camera_.position); });
}

// Keeps the camera's position. A fixed point and an actor exclude each other as targets, so
// setting one clears the other.
CommandOutcome WorldModel::pointCameraAt(Call& call) {
  camera_.followsPlayer = false;
  camera_.lookAt = call.point<Arg::at>();
  camera_.lookAtActor = 0;
  return said([&] { return "camera points at " + words(*camera_.lookAt); });
}

CommandOutcome WorldModel::pointCameraAtActor(Call& call) {
  const std::int32_t actor = call.variable<Arg::actor>();
  // These two are filled in only because placeOfActor needs them; the call serves to check the
  // handle. The camera keeps the handle, not the position found here.
  Vec3* position;
  float* heading;
  if (!placeOfActor(call, actor, position, heading)) return {};
  camera_.followsPlayer = false;
  camera_.lookAt.reset();
  camera_.lookAtActor = actor;
  return said([&] { return "camera points at actor " + std::to_string(actor); });
}

// A default state follows the player and has no target, so earlier placing and aiming are both
// forgotten.
CommandOutcome WorldModel::restoreCamera(Call&) {
  camera_ = CameraState{};
  return said([&] { return "camera behind the player again"; });
}

// The empty outcome has neither condition nor effect, but execute still adds the names of the
// command's variables.
CommandOutcome WorldModel::noEffect(Call&) { return {}; }

}  // namespace substitute
