#pragma once
// The substitute host's world: what each command does to the things a player would see.
#include <cstdint>
#include <optional>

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

class WorldModel {
 public:
  explicit WorldModel(const HostOptions& options) : options_(options) {}

  // Carries out one decoded command. Returns the condition flag for conditional commands and
  // nothing for the others.
  std::optional<bool> execute(const DecodedCommand& command, CommandContext& context);
  // The host's own text for a key that is not the system's.
  const char16_t* hostText(const char* key) const;
  // Called once at the end of every frame.
  void endFrame(std::uint32_t now);

 private:
  HostOptions options_;
};

}  // namespace substitute
