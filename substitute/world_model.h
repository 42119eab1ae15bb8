#pragma once
// The substitute host's world: what each command does to the things a player would see.
//
// Handles are dealt out per kind of entity, each kind counting from 1 in the order of creation:
// actors, cars, markers, world objects, car generators and players each have their own counter.
// The player's actor is an actor and takes its handle from the actor counter when the player is
// created, so the first actor a script creates after the player has handle 2.
//
// Headings are degrees, turning counterclockwise seen from above; heading 0 faces +y. An offset
// (dx, dy, dz) from an entity is turned by the entity's heading about z before it is added to the
// entity's position, so at heading 90 the offset (0, 3, 0) lies 3 units towards -x.
//
// Nothing a script does can crash the world: a command on a handle that was never dealt out, or
// whose entity is gone, is accepted and leaves a warning; so does an unknown model or any other
// value the host would not take.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "substitute/wire.h"

namespace substitute {

struct HostOptions {
  std::uint32_t frameMs = 20;
  std::uint32_t modelLoadFrames = 3;
  // true: the host keeps every command and event, and the world every text and warning, for
  // callers that read them back afterwards (tests). false: nothing is kept beyond the present, so
  // a run of any length needs the same memory; what happens goes to the host's listener.
  bool keepHistory = true;
  // The world notes where each player, actor and car stood over the run (for a map of it).
  bool trackPaths = false;
};

// What a command may touch of the record it runs on.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual std::uint32_t slot(unsigned k) const = 0;
  virtual void setSlot(unsigned k, std::uint32_t value) = 0;
  virtual std::uint32_t now() const = 0;
};

struct Vec3 {
  float x, y, z;
};

struct ShownText {
  std::uint32_t timeMs;
  std::string style;  // "title", "message" or "number"
  std::string key;
  std::u16string text;  // as the text lookup returned it, tokens kept
  std::int32_t ms;
  std::optional<std::int32_t> number;
};

// What a command did: the condition flag of a conditional command, and the effect in the words a
// person watching the screen would use (empty when there is nothing to see; a test's result is
// always told, "yes" or "no" where the world has no words of its own). The world adds what each
// parameter's variable holds in words ("car 3", "" for a variable that holds no handle), the
// texts the command showed and what it warned of. A world that is not describing leaves the
// effect and the names empty.
struct CommandOutcome {
  std::optional<bool> condition;
  std::string effect;
  std::vector<std::string> names{};
  std::vector<ShownText> texts{};
  std::vector<std::string> warnings{};
  // What is no fault but worth knowing: a delete of an entity that is already gone, which the
  // stage does by design (every delete chord deletes every slot of its kind, filled or not).
  std::vector<std::string> notes{};
};

struct EntityState {
  std::int32_t handle;
  std::int32_t model;
  std::optional<std::string> specialName;  // for actors of a special model
  Vec3 position;
  float heading;
};

struct MarkerState {
  std::int32_t handle;
  Vec3 position;
  std::int32_t style;
};

struct PlayerState {
  std::int32_t handle;       // 0 until the player is created
  std::int32_t actorHandle;  // 0 until the player is created
  Vec3 position;
  float heading;
  std::int32_t area;
  std::string model;  // the special model name last applied, "" for the host's own
  bool controlsLocked;
  std::int32_t level;
};

struct CameraState {
  bool followsPlayer = true;  // until a script places the camera, and again after a restore
  Vec3 position{};
  std::optional<Vec3> lookAt;
  std::int32_t lookAtActor = 0;  // 0 when the camera looks at no actor
};

struct Warning {
  std::uint32_t timeMs;
  std::string message;
};

// Where one thing stood over the run, in the order it stood there.
struct Path {
  enum class Kind { player, actor, car };
  Kind kind;
  std::int32_t handle;
  std::int32_t model;
  std::vector<Vec3> points;  // at most kMostPathPoints: later ones replace the last
  bool live;                 // still in the world
};
inline constexpr std::size_t kMostPathPoints = 4096;

// A box the scripts tested the player against: a door's spot, the stage marker's arrival box.
struct TestedSpot {
  Vec3 centre;
  Vec3 halfSize;
};
inline constexpr std::size_t kMostTestedSpots = 256;

// The host's text lookup as the world reaches it: the system's text for "!" keys, otherwise the
// host's own.
using TextLookup = std::function<const char16_t*(const char* key)>;

class WorldModel {
 public:
  explicit WorldModel(const HostOptions& options);

  // Carries out one decoded command.
  CommandOutcome execute(const DecodedCommand& command, CommandContext& context);
  // The host's own text for a key that is not the system's; a placeholder naming the key for a
  // key the host does not know.
  const char16_t* hostText(const char* key) const;
  // Called once at the end of every frame.
  void endFrame(std::uint32_t now);
  // Without a lookup the world answers every key with hostText.
  void setTextLookup(TextLookup lookup) { lookup_ = std::move(lookup); }
  // Whether the outcomes carry the world's words, the effect and what each variable holds (true,
  // the default), or only the condition, the texts and the warnings: words cost more than most
  // commands, and a run that keeps no history and shows no timeline reads none of them.
  void setDescribing(bool describing) { describing_ = describing; }
  bool describing() const { return describing_; }

  const PlayerState& player() const { return player_; }
  void movePlayer(Vec3 position);  // the host moves the player, as if walked
  std::vector<EntityState> actors() const;  // live ones, by handle; the player's actor is not one
  std::vector<EntityState> cars() const;
  std::vector<EntityState> objects() const;
  std::vector<EntityState> generators() const;
  std::vector<MarkerState> markers() const;
  bool modelLoaded(std::int32_t model) const { return loaded_.count(model) != 0; }
  // The name loaded into the special-model slot behind a model (108 + slot), if any.
  std::optional<std::string> specialModelName(std::int32_t model) const;
  std::int32_t clockHours() const { return clockHours_; }
  std::int32_t clockMinutes() const { return clockMinutes_; }
  std::int32_t weather() const { return weather_; }
  bool weatherLocked() const { return weatherLocked_; }
  bool screenFaded() const;  // black, or fading
  bool isFading() const;
  bool presentationMode() const { return presentationMode_; }
  const CameraState& camera() const { return camera_; }
  // Every text and warning, kept with HostOptions::keepHistory only.
  const std::vector<ShownText>& texts() const { return texts_; }
  const std::vector<Warning>& warnings() const { return warnings_; }
  // The texts the player sees now: the latest of each style whose time has not run out.
  std::vector<ShownText> textsOnScreen() const;
  // With HostOptions::trackPaths: the player's path, then each actor's and car's, by handle.
  std::vector<Path> paths() const;
  const std::vector<TestedSpot>& testedSpots() const { return testedSpots_; }

 private:
  friend struct WorldDispatch;
  class Call;
  using Handler = CommandOutcome (WorldModel::*)(Call&);

  enum class Kind : std::uint8_t { actor, car, marker, object, generator, player };
  static constexpr std::size_t kKinds = 6;

  // A run keeps every entity it ever made, gone ones too (a command on a gone one is carried out
  // on its last state), so an entity takes as little room as it can: its special model's name is
  // kept once for the world, and the entities of a kind stand by handle in blocks.
  struct Place {
    std::int32_t handle;
    std::int32_t model;
    Vec3 position;
    float heading;
  };
  struct Entity {
    Place state;
    std::int32_t style = 0;         // markers
    std::uint16_t specialName = 0;  // 1 + its index in specialNames_, 0 for none
    const char* goneHow = nullptr;  // set once the entity has left the world
    std::vector<Vec3> path{};       // with trackPaths: where it stood
  };
  // Handles are dealt out 1, 2, 3 and so on, so the entity of handle h is the h-th of its kind.
  class Entities {
   public:
    Entity& add(Entity entity) { return all_.emplace_back(std::move(entity)); }
    Entity* find(std::int32_t handle) {
      return handle >= 1 && static_cast<std::size_t>(handle) <= all_.size() ? &all_[static_cast<std::size_t>(handle) - 1] : nullptr;
    }
    auto begin() const { return all_.begin(); }
    auto end() const { return all_.end(); }

   private:
    std::deque<Entity> all_;
  };
  EntityState stateOf(const Entity& entity) const;

  // Models
  CommandOutcome requestModel(Call& call);
  CommandOutcome loadRequestedModels(Call& call);
  CommandOutcome isModelLoaded(Call& call);
  CommandOutcome requestSpecialModel(Call& call);
  CommandOutcome releaseModel(Call& call);
  bool checkModel(Call& call, std::int32_t model);
  void requestLoad(std::int32_t model);

  // Entities
  CommandOutcome createActor(Call& call);
  CommandOutcome createActorInCar(Call& call);
  CommandOutcome createCar(Call& call);
  CommandOutcome createObject(Call& call);
  CommandOutcome createGenerator(Call& call);
  CommandOutcome placeMarker(Call& call);
  CommandOutcome placeMarker03BC(Call& call);
  CommandOutcome attachMarker(Call& call);
  CommandOutcome destroyActor(Call& call);
  CommandOutcome discardActor(Call& call);
  CommandOutcome releaseActor(Call& call);
  CommandOutcome destroyCar(Call& call);
  CommandOutcome releaseCar(Call& call);
  CommandOutcome removeMarker(Call& call);
  CommandOutcome setActorHeading(Call& call);
  CommandOutcome setCarHeading(Call& call);
  CommandOutcome setObjectHeading(Call& call);
  CommandOutcome writeOffset(Call& call, const std::string& who, Vec3 position, float heading);
  CommandOutcome actorOffset(Call& call);
  CommandOutcome carOffset(Call& call);
  CommandOutcome actorNear(Call& call);
  CommandOutcome carNear(Call& call);
  CommandOutcome setSpeed(Call& call);
  CommandOutcome driveTo(Call& call);
  CommandOutcome orderIntoCar(Call& call);
  // Moves every car that has a driver and a speed by one frame (world_entities.cpp).
  void driveCars();
  CommandOutcome read0227(Call& call);
  CommandOutcome actorCheck(Call& call);
  // Commands with no effect of their own on the entities their variables name.
  CommandOutcome onActor(Call& call);
  CommandOutcome onCar(Call& call);
  CommandOutcome onMarker(Call& call);
  CommandOutcome onObject(Call& call);
  CommandOutcome onGenerator(Call& call);
  CommandOutcome onActorAndPlayer(Call& call);
  CommandOutcome onActorAndCar(Call& call);
  CommandOutcome onActorAndActor(Call& call);
  CommandOutcome noEffect(Call& call);

  // The player
  CommandOutcome createPlayer(Call& call);
  CommandOutcome getPlayerActor(Call& call);
  CommandOutcome requestPlayerModel(Call& call);
  CommandOutcome applyPlayerModel(Call& call);
  CommandOutcome lockControls(Call& call);
  CommandOutcome setPosition(Call& call);
  CommandOutcome setPlayerHeading(Call& call);
  CommandOutcome setLevel(Call& call);
  CommandOutcome playerOffset(Call& call);
  CommandOutcome playerNear(Call& call);
  CommandOutcome playerInArea(Call& call);
  CommandOutcome onPlayer(Call& call);

  // The world as a whole
  CommandOutcome fadeStart(Call& call);
  CommandOutcome isFadingNow(Call& call);
  CommandOutcome setClock(Call& call);
  CommandOutcome setWeather(Call& call);
  CommandOutcome lockWeather(Call& call);
  bool takeWeather(Call& call);
  CommandOutcome selectArea(Call& call);
  CommandOutcome setPresentationMode(Call& call);
  CommandOutcome setCameraPosition(Call& call);
  CommandOutcome pointCameraAt(Call& call);
  CommandOutcome pointCameraAtActor(Call& call);
  CommandOutcome restoreCamera(Call& call);

  // Texts
  CommandOutcome showTitleText(Call& call);
  CommandOutcome showMessage(Call& call);
  CommandOutcome showNumberText(Call& call);
  CommandOutcome show(Call& call, const char* style, std::int32_t ms, std::optional<std::int32_t> number);

  std::int32_t create(Kind kind, EntityState state);
  // The live entity of that kind behind a handle, or nullptr after a warning. A gone one is
  // returned too, with a warning, or with a note when the command deletes it (goneIsOrdinary).
  Entity* find(Call& call, Kind kind, std::int32_t handle, bool goneIsOrdinary = false);
  CommandOutcome remove(Call& call, Kind kind, std::int32_t handle, const char* how);
  // The position and heading behind an actor handle, the player's actor included.
  bool placeOfActor(Call& call, std::int32_t handle, Vec3*& position, float*& heading);
  bool isPlayer(Call& call, std::int32_t handle);
  std::vector<EntityState> live(Kind kind) const;
  // An outcome with the words of the effect built, when the world is describing.
  template <typename Words>
  CommandOutcome said(Words words) const {
    CommandOutcome outcome;
    if (describing_) outcome.effect = words();
    return outcome;
  }
  template <typename Words>
  CommandOutcome said(bool condition, Words words) const {
    CommandOutcome outcome = said(words);
    outcome.condition = condition;
    return outcome;
  }
  // Records a warning naming the command; a note, the same way.
  void warn(const Call& call, const std::string& what);
  void note(const Call& call, const std::string& what);
  // Notes a place an entity stood, with trackPaths.
  void stoodAt(std::vector<Vec3>& path, Vec3 position);
  void noteSpot(Vec3 centre, Vec3 halfSize);

  HostOptions options_;
  TextLookup lookup_;
  bool describing_ = true;
  std::uint32_t clock_ = 0;  // the latest virtual time the world has seen

  std::set<std::int32_t> requested_;
  std::map<std::int32_t, std::uint32_t> loading_;  // model, frames still to end
  std::set<std::int32_t> loaded_;
  std::map<std::int32_t, std::string> specialSlots_;  // slot, model name
  std::vector<std::string> specialNames_;  // every name an entity was made with, once

  std::array<Entities, kKinds> entities_;
  // The simulator's approximation of driving, by car handle: a car with a driver in the world
  // and a speed (world units a second) moves at that speed, towards where it was sent to drive
  // until it gets there, else along its heading. The host's commands and their words stay as
  // they are; only where the car and its driver stand changes.
  struct Drive {
    std::int32_t driver = 0;  // the actor at the wheel, 0 for none
    float speed = 0;
    std::optional<Vec3> target;
  };
  std::map<std::int32_t, Drive> drives_;
  std::array<std::int32_t, kKinds> nextHandle_;

  PlayerState player_{0, 0, {0, 0, 0}, 0, 0, "", false, 0};
  std::optional<std::string> requestedPlayerModel_;

  std::uint32_t fadeEndMs_ = 0;
  bool black_ = false;
  std::int32_t clockHours_ = 0;
  std::int32_t clockMinutes_ = 0;
  std::int32_t weather_ = 0;
  bool weatherLocked_ = false;
  bool presentationMode_ = false;
  CameraState camera_;
  std::vector<ShownText> texts_;
  std::vector<Warning> warnings_;
  std::vector<ShownText> onScreen_;  // the latest text of each style
  std::vector<Vec3> playerPath_;
  std::vector<TestedSpot> testedSpots_;
  CommandOutcome* current_ = nullptr;  // the outcome of the command being carried out
  mutable std::map<std::string, std::u16string> placeholders_;
};

}  // namespace substitute
