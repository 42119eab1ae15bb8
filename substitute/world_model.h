#pragma once
// The substitute host's world: what each command does to the things a player would see.
#include <cstdint>
#include <optional>
#include <string>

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

class WorldModel {
 public:
  explicit WorldModel(const HostOptions& options) : options_(options) {}

  // Carries out one decoded command.
  CommandOutcome execute(const DecodedCommand& command, CommandContext& context);
  // The host's own text for a key that is not the system's.
  const char16_t* hostText(const char* key) const;
  // Called once at the end of every frame.
  void endFrame(std::uint32_t now);

 private:
  HostOptions options_;
};

}  // namespace substitute
