#include "stage/actor_groups.h"

#include "stage/actor_menu.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

// Group g holds g peds.
std::size_t pedsOf(std::int32_t group) { return static_cast<std::size_t>(group); }

// Whatever the slots hold, whether or not a live actor stands behind them.
void destroyPeds(StageState& stage, std::int32_t group) {
  for (std::size_t p = 1; p <= pedsOf(group); ++p) stage.ped(pedsOf(group), p)->destroy();
}

}  // namespace

// The group's flag keeps its old value until the last ped stands; no chord is read meanwhile.
void createActorGroup(StageState& stage, std::int32_t group) {
  const std::size_t g = pedsOf(group);
  destroyPeds(stage, group);
  for (std::size_t p = 1; p <= g; ++p) {
    const ActorSlotValues& values = actorSlotValuesFor(g, p);
    runActorModelMenu(stage, stage.ped(g, p), values);
    if (p == g) stage.groups[g - 1].created = 1;
    showStatus(stage, values.confirmation);
  }
}

void deleteActorGroup(StageState& stage, std::int32_t group) {
  destroyPeds(stage, group);
  stage.groups[pedsOf(group) - 1].created = 0;
}

}  // namespace lumaset
