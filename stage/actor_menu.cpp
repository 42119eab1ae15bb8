/*
 * Lets the player step through actor models with a live preview standing beside them, and puts the
 * chosen one into the caller's slot. Ordinary ids and named models form one ring: stepping past
 * either end of one part enters the other. Each step changes the position kept in the stage's
 * state, discards the preview, builds the next one, and only then reports the move, so the
 * reported model is the one shown. The call returns only when the back key confirms.
 */
#include "stage/actor_menu.h"

#include "commands/named_model_slot.h"
#include "scripts/shared_objects.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

// Where the ring stands while one menu runs; actorModelId and specialModelIndex in the stage's
// state outlive it.
class ActorMenu {
 public:
  ActorMenu(StageState& stage, const ActorSlotValues& values) : stage_(stage), values_(values) {}

  void run(std::unique_ptr<Actor>& slot) {
    showOrdinary();
    say(stage_lines::Move::open);
    for (;;) {
      const MenuKey key = awaitMenuKey(stage_);
      if (key == MenuKey::back) return confirm(slot);
      zeroWait(stage_);
      if (key == MenuKey::pageUp) named_ ? namedUp() : ordinaryUp();
      if (key == MenuKey::pageDown) named_ ? namedDown() : ordinaryDown();
      say(key == MenuKey::pageUp ? stage_lines::Move::up : stage_lines::Move::down);
    }
  }

 private:
  // The model the menu shows: its id, or a named model's name.
  void say(stage_lines::Move move) const {
    if (named_) return stage_lines::sayMenu(stage_lines::Menu::actor, move, specialModelName(stage_.specialModelIndex, values_.variant));
    stage_lines::sayMenu(stage_lines::Menu::actor, move, stage_.actorModelId);
  }

  std::int32_t namedModel() const { return kSpecialModelBase + values_.specialSlot; }

  // The id is reset before the named part is entered, so confirming a named model reached this way
  // leaves the next menu to open on kFirstOrdinaryId.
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

  // The end is tested before the increment, so the index never exceeds kSpecialModelCount. The
  // last name wraps to the first ordinary id.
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
    // From index 1 the step gives 0, which is no name: the menu goes back to ordinary ids before
    // anything looks the name up.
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

  // The point is worked out anew for each preview, so the model appears beside wherever the player
  // stands now.
  void showOrdinary() {
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    stage_.previewActor = stage_.emptyActor();
    createFacingPlayer(*stage_.previewActor, stage_.actorModelId, at);
  }

  void showNamed() {
    stage_.previewActor = stage_.emptyActor();
    // Every name in this menu shares the one id namedModel() gives, so the name must be loaded
    // before the actor is created.
    stage_.previewActor->loadSpecialModel(values_.specialSlot,
                                          specialModelName(stage_.specialModelIndex, values_.variant));
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    createFacingPlayer(*stage_.previewActor, namedModel(), at);
  }

  // The special-model slot still holds the name the last preview loaded, so a named model is not
  // loaded again.
  void confirm(std::unique_ptr<Actor>& slot) {
    // The preview goes first because the chosen actor is created at the same offset from the
    // player.
    stage_.previewActor->discard();
    const Point at = playerOffsetPoint(stage_, kBesidePlayer);
    slot = stage_.emptyActor();
    createFacingPlayer(*slot, named_ ? namedModel() : stage_.actorModelId, at);
    say(stage_lines::Move::confirm);
  }

  void createFacingPlayer(Actor& actor, std::int32_t model, Point at) {
    actor.create(StageState::kActorType, model, at.x, at.y, at.z);
    actor.orderPlayer020F(*sharedPlayer);
  }

  StageState& stage_;
  const ActorSlotValues& values_;
  // False for each new menu, so it opens on the ordinary id even after a named choice.
  bool named_ = false;
};

}  // namespace

void runActorModelMenu(StageState& stage, std::unique_ptr<Actor>& slot, const ActorSlotValues& values) {
  ActorMenu(stage, values).run(slot);
}

}  // namespace lumaset
