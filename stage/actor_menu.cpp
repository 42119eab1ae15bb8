#include "stage/actor_menu.h"

#include "commands/named_model_slot.h"
#include "scripts/shared_objects.h"
#include "stage/menu.h"

namespace lumaset {
namespace {

// Where the ring stands while one menu runs; actorModelId and specialModelIndex in the stage's
// state outlive it.
class ActorMenu {
 public:
  static constexpr stage_lines::Menu kMenu = stage_lines::Menu::actor;
  static constexpr bool kHoldsFrozenTime = true;

  ActorMenu(StageState& stage, const ActorSlotValues& values, std::unique_ptr<Actor>& slot)
      : stage_(stage), values_(values), slot_(slot) {}

  void first() { showOrdinary(); }
  void step(stage_lines::Move move) {
    if (move == stage_lines::Move::up) named_ ? namedUp() : ordinaryUp();
    else named_ ? namedDown() : ordinaryDown();
  }
  // The special-model slot still holds the name the last preview loaded, so a named model is not
  // loaded again.
  void choose() {
    stage_.previewActor->discard();
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    slot_ = stage_.emptyActor();
    createFacingPlayer(*slot_, named_ ? namedModel() : stage_.actorModelId, at);
  }
  void after() {}
  // The model the menu shows: its id, or a named model's name.
  MenuValue shown(stage_lines::Move) const {
    if (named_) return {0, specialModelName(stage_.specialModelIndex, values_.variant)};
    return {stage_.actorModelId, nullptr};
  }

 private:

  std::int32_t namedModel() const { return kSpecialModelBase + values_.specialSlot; }

  void ordinaryUp() {
    std::int32_t& id = stage_.actorModelId;
    ++id;
    if (id == kLastBeforeGap + 1) id = kFirstAfterGap;
    if (id == kLastOrdinaryId + 1) {
      id = kFirstOrdinaryId;
      return enterNamed(1);
    }
    replaceWithOrdinary();
  }

  void ordinaryDown() {
    std::int32_t& id = stage_.actorModelId;
    --id;
    if (id == kFirstAfterGap - 1) id = kLastBeforeGap;
    if (id == kFirstOrdinaryId - 1) {
      id = kLastOrdinaryId;
      return enterNamed(kSpecialModelCount);
    }
    replaceWithOrdinary();
  }

  void namedUp() {
    std::int32_t& index = stage_.specialModelIndex;
    if (index == kSpecialModelCount) {
      index = 1;
      stage_.actorModelId = kFirstOrdinaryId;
      return leaveNamed();
    }
    ++index;
    replaceWithNamed();
  }

  // Leaving downwards keeps the index at 0 until the ring next enters its named part.
  void namedDown() {
    std::int32_t& index = stage_.specialModelIndex;
    --index;
    if (index == 0) {
      stage_.actorModelId = kLastOrdinaryId;
      return leaveNamed();
    }
    replaceWithNamed();
  }

  void enterNamed(std::int32_t position) {
    stage_.specialModelIndex = position;
    named_ = true;
    replaceWithNamed();
  }
  void leaveNamed() {
    named_ = false;
    replaceWithOrdinary();
  }

  void replaceWithOrdinary() {
    stage_.previewActor->discard();
    showOrdinary();
  }
  void replaceWithNamed() {
    stage_.previewActor->discard();
    showNamed();
  }

  void showOrdinary() {
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    stage_.previewActor = stage_.emptyActor();
    createFacingPlayer(*stage_.previewActor, stage_.actorModelId, at);
  }

  void showNamed() {
    stage_.previewActor = stage_.emptyActor();
    stage_.previewActor->loadSpecialModel(values_.specialSlot,
                                          specialModelName(stage_.specialModelIndex, values_.variant));
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    createFacingPlayer(*stage_.previewActor, namedModel(), at);
  }

  void createFacingPlayer(Actor& actor, std::int32_t model, Point at) {
    actor.create(StageState::kActorType, model, at.x, at.y, at.z);
    actor.orderPlayer020F(*sharedPlayer);
  }

  StageState& stage_;
  const ActorSlotValues& values_;
  std::unique_ptr<Actor>& slot_;
  bool named_ = false;
};

}  // namespace

void runActorModelMenu(StageState& stage, std::unique_ptr<Actor>& slot, const ActorSlotValues& values) {
  ActorMenu menu(stage, values, slot);
  runMenu(stage, menu);
}

}  // namespace lumaset
