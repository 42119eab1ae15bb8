#include "tools/stage_labels.h"

#include <array>

#include "bridge/scheduler.h"
#include "stage/stage_state.h"

namespace tools {
namespace {

using lumaset::ScriptThread;
using lumaset::StageState;

// The release function of a StageState owned for life: the stage thread's record is the one
// that owns its state through it.
using Release = void (*)(void*);
Release stageStateRelease() {
  static const Release release = [] {
    ScriptThread probe{};
    lumaset::ownForLife<StageState>(&probe, &probe);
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

// The actor slots with their labels, in the stage's order.
struct ActorSlot {
  std::unique_ptr<lumaset::Actor> StageState::*slot;
  const char* label;
};
constexpr ActorSlot kActorSlots[] = {
    {&StageState::group1Ped1, "group 1 ped 1"}, {&StageState::group2Ped1, "group 2 ped 1"},
    {&StageState::group2Ped2, "group 2 ped 2"}, {&StageState::group3Ped1, "group 3 ped 1"},
    {&StageState::group3Ped2, "group 3 ped 2"}, {&StageState::group3Ped3, "group 3 ped 3"},
    {&StageState::group4Ped1, "group 4 ped 1"}, {&StageState::group4Ped2, "group 4 ped 2"},
    {&StageState::group4Ped3, "group 4 ped 3"}, {&StageState::group4Ped4, "group 4 ped 4"},
    {&StageState::dummyActor, "dummy"},
};

}  // namespace

std::string stageLabel(const substitute::Path& path) {
  const StageState* stage = findStage();
  if (stage == nullptr) return {};
  if (path.kind == substitute::Path::Kind::actor) {
    for (const ActorSlot& slot : kActorSlots) {
      const auto& actor = stage->*slot.slot;
      if (actor && actor->handle == path.handle) return slot.label;
    }
  }
  if (path.kind == substitute::Path::Kind::car) {
    if (stage->car1 && stage->car1->handle == path.handle) return "car 1";
    if (stage->car2 && stage->car2->handle == path.handle) return "car 2";
  }
  return {};
}

}  // namespace tools
