#pragma once
// The host's player and the actor that stands for the player in the world. Each command binds one
// of the two handles as its variable, so the host may rewrite either at any command.
#include <cstdint>

#include "bridge/scheduler.h"
#include "commands/flag.h"

namespace lumaset {

class Player {
 public:
  // Creates the player at the point, then asks the host for the player's actor.
  Player(float x, float y, float z);

  // The object itself: its first word is playerHandle, which other classes bind as a variable.
  Player* handle() { return this; }
  std::int32_t* actorHandle() { return &playerActorHandle; }

  // Neither waits: the model is requested and loaded and the next command follows at once.
  void setModel(const char* name);
  void useModel052B(std::int32_t model, std::int32_t on);
  void useModel052BAndRelease(std::int32_t model, std::int32_t on);
  // Waits on the given thread for the model, unless it is loaded already.
  void modelCommand01B1(ScriptThread* thread, std::int32_t model, std::int32_t value);

  // The host's integer says whether the controls are free: 1 unless locked.
  void lockControls(Flag locked);
  void setPosition(float x, float y, float z);
  void setHeading(float degrees);
  void command03C8();
  void command0110();
  void getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z);

  std::uint32_t isNearPoint00F5(float x, float y, float z, float rx, float ry, float rz, Flag flag);
  std::uint32_t isNearPoint00F6(float x, float y, float z, float rx, float ry, float rz, Flag flag);
  std::uint32_t isInArea02B3(float x1, float y1, float z1, float x2, float y2, float z2, float width, Flag flag);

  void setLevel010D(std::int32_t level);
  void setting055E(std::int32_t value);
  void setting055F(std::int32_t value);
  void setting055D(std::int32_t value);
  void setting0330(std::int32_t value);
  void setting0222(std::int32_t value);
  void setting035E(std::int32_t value);
  void setting0109(std::int32_t value);

  std::int32_t playerHandle;
  std::int32_t playerActorHandle;
};

}  // namespace lumaset
