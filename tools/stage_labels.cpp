#include "tools/stage_labels.h"

#include <string>

#include "bridge/scheduler.h"
#include "stage/stage_state.h"

namespace tools {
namespace {

using lumaset::ScriptThread;
using lumaset::StageState;

// The release function of a StageState owned for life: the stage thread's record is the one
// that owns its state through it. The probe takes its state as the stage thread does (its own
// record, passed as a variable), so that it reaches the same release function.
using Release = void (*)(void*);
Release stageStateRelease() {
  static const Release release = [] {
    ScriptThread probe{};
    ScriptThread* self = &probe;
    lumaset::ownForLife<StageState>(self, self);
    const Release found = probe.releaseOwned;
    found(probe.owned);
    return found;
  }();
  return release;
}

const StageState* findStage() {
  if (lumaset::threadList.next == nullptr) return nullptr;
  const ScriptThread* record = &lumaset::threadList;
  do {
    if (record->owned != nullptr && record->releaseOwned == stageStateRelease())
      return static_cast<const StageState*>(record->owned);
    record = record->next;
  } while (record != &lumaset::threadList);
  return nullptr;
}

}  // namespace

std::string stageLabel(const substitute::Path& path) {
  const StageState* stage = findStage();
  if (stage == nullptr) return {};
  if (path.kind == substitute::Path::Kind::actor) {
    for (std::size_t g = 0; g < lumaset::kGroupCount; ++g)
      for (std::size_t p = 0; p <= g; ++p) {
        const auto& actor = stage->groups[g].peds[p];
        if (actor && actor->handle == path.handle)
          return "group " + std::to_string(g + 1) + " ped " + std::to_string(p + 1);
      }
    if (stage->dummyActor && stage->dummyActor->handle == path.handle) return "the dummy";
  }
  if (path.kind == substitute::Path::Kind::car) {
    for (std::size_t i = 0; i < lumaset::kCarSlotCount; ++i) {
      const auto& car = stage->carSlots[i].car;
      if (car && car->handle == path.handle) return "car " + std::to_string(i + 1);
    }
  }
  return {};
}

}  // namespace tools
