/*
 * Stands a dummy actor where the player is, and runs the menu that dresses the player in a named
 * model. Dummy and preview are built alike: an empty actor goes into its stage slot, loads a
 * special model, then is created by that model's number. The menu's position lives in
 * stage.specialModelIndex, which both the preview and the dressing read.
 */
#include "stage/dummy_and_player.h"

#include "commands/named_model_slot.h"
#include "scripts/shared_objects.h"
#include "stage/model_names_table.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

constexpr std::int32_t kDummySpecialSlot = 11;
constexpr const char* kDummyModelName = "PLAYER3";
constexpr std::int32_t kDummyCreatedMs = 3000;
constexpr std::int32_t kDummyDeletedMs = 5000;

// The player model menu shares special-model slot 1 with group 1's ped; at position 31 it
// previews one name and dresses the player in another.
constexpr std::int32_t kPlayerMenuSpecialSlot = 1;
constexpr std::int32_t kFadeMs = 500;

void showPlayerModelPreview(StageState& stage) {
  stage.previewActor = stage.emptyActor();
  Actor& preview = *stage.previewActor;
  preview.loadSpecialModel(kPlayerMenuSpecialSlot, specialModelName(stage.specialModelIndex, kPlayerMenuPreview31));
  const Point at = playerOffsetPoint(stage, kBesidePlayer);
  preview.create(StageState::kActorType, kSpecialModelBase + kPlayerMenuSpecialSlot, at.x, at.y, at.z);
  preview.orderPlayer020F(*sharedPlayer);
}

// The menu waits out each fade instead of asking whether it has ended.
void dressPlayer(StageState& stage) {
  sharedWorld->fade(kFadeMs, 0);
  yieldFor(stage.thread, kFadeMs);
  // The model changes between the fades, after the 500 ms wait, so the swap happens while the
  // screen is dark.
  sharedPlayer->setModel(specialModelName(stage.specialModelIndex, kPlayerMenuApplied31));
  sharedWorld->fade(kFadeMs, 1);
  yieldFor(stage.thread, kFadeMs);
}

}  // namespace

void createDummyActor(StageState& stage) {
  // The slot is used without a null check, so it must hold an Actor even before the first dummy;
  // deleteDummyActor leaves its Actor there.
  stage.dummyActor->destroy();
  const Point at = playerOffsetPoint(stage, kWherePlayerStands);
  stage.dummyCreated = 1;
  stage.dummyActor = stage.emptyActor();
  Actor& dummy = *stage.dummyActor;
  dummy.loadSpecialModel(kDummySpecialSlot, kDummyModelName);
  // The model must be loaded first, because create names it only by slot: the base plus 11.
  dummy.create(StageState::kActorType, kSpecialModelBase + kDummySpecialSlot, at.x, at.y, at.z);
  dummy.orderPlayer020F(*sharedPlayer);
  showMessage("!WALKS", kDummyCreatedMs);
}

void deleteDummyActor(StageState& stage) {
  stage.dummyActor->destroy();
  stage.dummyCreated = 0;
  showMessage("!WALKD", kDummyDeletedMs);
}

void runPlayerModelMenu(StageState& stage) {
  std::int32_t& index = stage.specialModelIndex;
  index = 1;
  for (stage_lines::Move move = stage_lines::Move::open;;) {
    showPlayerModelPreview(stage);
    stage_lines::sayMenu(stage_lines::Menu::player, move, specialModelName(index, kPlayerMenuPreview31));
    const MenuKey key = awaitMenuKey(stage);
    if (key == MenuKey::back) break;
    zeroWait(stage);
    move = key == MenuKey::pageUp ? stage_lines::Move::up : stage_lines::Move::down;
    // Positions run from 1 to kSpecialModelCount and wrap: up from the last gives 1, down from 1
    // gives the last.
    if (key == MenuKey::pageUp) index = index == kSpecialModelCount ? 1 : index + 1;
    if (key == MenuKey::pageDown) index = index == 1 ? kSpecialModelCount : index - 1;
    stage.previewActor->discard();
  }
  // BACKSPACE breaks out before the loop's own discard, so the last preview is still there to
  // remove.
  stage.previewActor->discard();
  stage_lines::sayMenu(stage_lines::Menu::player, stage_lines::Move::confirm, specialModelName(index, kPlayerMenuApplied31));
  dressPlayer(stage);
}

}  // namespace lumaset
