#pragma once
// A named model loaded into a numbered special slot, with the actor made from it: the actor's
// model number is 108 + slot. The slot owns its actor; destroying the slot releases the actor.
#include <cstdint>

#include "bridge/scheduler.h"
#include "commands/actor.h"

namespace lumaset {

inline constexpr std::int32_t kSpecialModelBase = 108;

class SpecialModelSlot {
 public:
  SpecialModelSlot(ScriptThread* owner, std::int32_t slotNumber, const char* name);
  ~SpecialModelSlot() { actor_.release(); }
  SpecialModelSlot(const SpecialModelSlot&) = delete;
  SpecialModelSlot& operator=(const SpecialModelSlot&) = delete;

  std::int32_t model() const { return kSpecialModelBase + slot_; }
  void create(std::int32_t actorType, float x, float y, float z);
  void createWith01C8(std::int32_t* vehicle, std::int32_t actorType, std::int32_t seat);
  void createWith0129(std::int32_t* vehicle, std::int32_t actorType);
  void createWith0129NoWait(std::int32_t* vehicle, std::int32_t actorType);
  // Everything else the actor offers, unchanged.
  Actor& actor() { return actor_; }

 private:
  Actor actor_;
  std::int32_t slot_;
};

}  // namespace lumaset
