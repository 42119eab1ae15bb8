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
};

// What a command may touch of the record it runs on.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual std::uint32_t slot(unsigned k) const = 0;
  virtual void setSlot(unsigned k, std::uint32_t value) = 0;
  virtual std::uint32_t now() const = 0;
};

// What a command did: the condition flag of a conditional command, and the effect in the words a
// person watching the screen would use (empty when there is nothing to see).
struct CommandOutcome {
  std::optional<bool> condition;
  std::string effect;
};

struct Vec3 {
  float x, y, z;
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

struct ShownText {
  std::uint32_t timeMs;
  std::string style;  // "title", "message" or "number"
  std::string key;
  std::u16string text;  // as the text lookup returned it, tokens kept
  std::int32_t ms;
  std::optional<std::int32_t> number;
};

struct Warning {
  std::uint32_t timeMs;
  std::string message;
};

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

  bool modelLoaded(std::int32_t model) const { return loaded_.count(model) != 0; }
  // The name loaded into the special-model slot behind a model (108 + slot), if any.
  std::optional<std::string> specialModelName(std::int32_t model) const;
  const std::vector<Warning>& warnings() const { return warnings_; }

 private:
  friend struct WorldDispatch;
  class Call;
  using Handler = CommandOutcome (WorldModel::*)(Call&);

  // Models
  CommandOutcome requestModel(Call& call);
  CommandOutcome loadRequestedModels(Call& call);
  CommandOutcome isModelLoaded(Call& call);
  CommandOutcome requestSpecialModel(Call& call);
  CommandOutcome releaseModel(Call& call);
  bool checkModel(Call& call, std::int32_t model);
  void requestLoad(std::int32_t model);

  void warn(std::string message);

  HostOptions options_;
  TextLookup lookup_;
  std::uint32_t clock_ = 0;  // the latest virtual time the world has seen

  std::set<std::int32_t> requested_;
  std::map<std::int32_t, std::uint32_t> loading_;  // model, frames still to end
  std::set<std::int32_t> loaded_;
  std::map<std::int32_t, std::string> specialSlots_;  // slot, model name

  std::vector<Warning> warnings_;
};

}  // namespace substitute
