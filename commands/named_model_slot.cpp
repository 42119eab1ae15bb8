/*
 * Forwards creation to the owned actor and supplies the model number from model(), so slot 3
 * creates with model 111.
 */
#include "commands/named_model_slot.h"

namespace lumaset {

// The actor gets releaseOnly 0, so the release() in the destructor removes a created actor instead
// of leaving it to the host.
SpecialModelSlot::SpecialModelSlot(ScriptThread* owner, std::int32_t slotNumber, const char* name)
    : actor_(owner, 0), slot_(slotNumber) {
  actor_.loadSpecialModel(slot_, name);
}

void SpecialModelSlot::create(std::int32_t actorType, float x, float y, float z) {
  actor_.create(actorType, model(), x, y, z);
}
void SpecialModelSlot::createWith01C8(std::int32_t* vehicle, std::int32_t actorType, std::int32_t seat) {
  actor_.createWith01C8(vehicle, actorType, model(), seat);
}
void SpecialModelSlot::createWith0129(std::int32_t* vehicle, std::int32_t actorType) {
  actor_.createWith0129(vehicle, actorType, model());
}
void SpecialModelSlot::createWith0129NoWait(std::int32_t* vehicle, std::int32_t actorType) {
  actor_.createWith0129NoWait(vehicle, actorType, model());
}

}  // namespace lumaset
