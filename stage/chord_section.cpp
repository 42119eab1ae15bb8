/*
 * Turns the keys held at the end of a main loop pass into orders for actors, group 4's peds, cars,
 * the camera or the player. One run goes through three block steps in a fixed order, with the
 * chords that need no modifier between and after them. A chosen block decides the whole run: later
 * steps are not reached, and its outcome says whether the pass ends, jumps to the INSERT+1 test or
 * the run repeats. The tables hold keys and values, the code here the order of tests, and the
 * created flags in StageState are read afresh in each run.
 */
#include "stage/chord_section.h"

#include <optional>

#include "scripts/shared_objects.h"
#include "stage/car_control.h"
#include "stage/chord_tables.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

using namespace chord_tables;

// What running a block came to.
enum class BlockOutcome : std::uint8_t { notChosen, noKey, endPass, insert1Test };

// Block numbers count from 1 as in the table's row comments, so n must be 1 to 9; 0 would wrap
// round and index far outside the table.
const ModifierBlock& blockNumber(std::size_t n) { return modifierBlocks[n - 1]; }

// The car test has to come first: a car block has group 0, which would index groups at -1, just as
// an actor block's car 0 would index carSlots at -1.
Flag gateOf(const StageState& stage, const ModifierBlock& block) {
  if (block.keys == BlockKeys::car) return stage.carSlots[block.car - 1].created;
  return stage.groups[block.group - 1].created;
}

// Blocks 2 to 6 have every row of the table but group 1's own: those rows are not theirs, and
// their keys are not read there.
bool isRowOf(const ActorKeyRow& row, bool leftShiftBlock) {
  return row.condition != Condition::group1Only || leftShiftBlock;
}

// A row of the block whose condition is false is skipped as if its key were up.
bool holds(const StageState& stage, Condition condition) {
  switch (condition) {
    case Condition::always: return true;
    case Condition::dummyCreated: return stage.dummyCreated != 0;
    case Condition::dummyMissing: return stage.dummyCreated == 0;
    case Condition::car1Created: return stage.carSlots[0].created != 0;
    case Condition::car2Created: return stage.carSlots[1].created != 0;
    case Condition::group1Only: return true;  // a row of block 1 only, and this is block 1
  }
  return false;
}

Car& car(StageState& stage, std::int32_t n) { return *stage.carSlots[static_cast<std::size_t>(n) - 1].car; }

// Asks the host afresh where the dummy stands.
Point dummyPosition(StageState& stage) {
  // The answer passes through the stage's shared offset fields, so whatever they held before is
  // overwritten.
  stage.dummyActor->getOffsetPosition(0.0f, 0.0f, 0.0f, &stage.offsetX, &stage.offsetY, &stage.offsetZ);
  return {stage.offsetX, stage.offsetY, stage.offsetZ};
}

void actOn(StageState& stage, Actor& actor, const ActorKeyRow& row) {
  Player& player = *sharedPlayer;
  switch (row.op) {
    case ActorOp::performAction: return actor.performAction(row.a, row.b);
    case ActorOp::performAction04EB: return actor.performAction04EB(row.a, row.b);
    case ActorOp::orderPlayer01DF: return actor.orderPlayer01DF(player);
    case ActorOp::orderPlayer01D2: return actor.orderPlayer01D2(player);
    case ActorOp::orderPlayer020F: return actor.orderPlayer020F(player);
    case ActorOp::moveToDummy0211: {
      const Point at = dummyPosition(stage);
      return actor.moveTo0211(at.x, at.y);
    }
    case ActorOp::moveToDummy0239: {
      const Point at = dummyPosition(stage);
      return actor.moveTo0239(at.x, at.y);
    }
    case ActorOp::needDummy: return showMessage("!WALKN", kNeedDummyMs);
    case ActorOp::order011C: return actor.order011C();
    case ActorOp::order03E2: return actor.order03E2();
    case ActorOp::orderCar01D5: return actor.orderCar01D5(car(stage, row.a));
    case ActorOp::orderCar01D4: return actor.orderCar01D4(car(stage, row.a));
    case ActorOp::setting011A: return actor.setting011A(row.a);
    case ActorOp::useModel052B: return actor.useModel052B(row.a, row.b);
  }
}

// Rows are tried in table order and the first that acts usually ends the block: with Q and W both
// down only Q's action 19 is given. C without a dummy skips row 22, shows the message through row
// 23 and goes on, so B held as well still acts; with C alone the loop runs out and the result is
// noKey.
BlockOutcome runActorBlock(StageState& stage, const ModifierBlock& block) {
  Actor& actor = *stage.ped(block.group, block.ped);
  // Compares addresses, not contents, so the block must be passed by reference from modifierBlocks
  // all the way; a copy would never count as block 1.
  const bool leftShiftBlock = &block == &blockNumber(kLeftShiftBlock.first);
  for (const ActorKeyRow& row : actorActionTable) {
    if (!isRowOf(row, leftShiftBlock)) continue;
    if (!isKeyDown(row.key) || !holds(stage, row.condition)) continue;
    actOn(stage, actor, row);
    stage_lines::saySection(block.modifier, row.key);
    if (row.after == After::nextRow) continue;
    // S is the row this concerns: under left SHIFT it leads to the INSERT+1 test, under any other
    // modifier it ends the pass like the rest.
    return row.after == After::insert1InBlock1 && leftShiftBlock ? BlockOutcome::insert1Test : BlockOutcome::endPass;
  }
  return BlockOutcome::noKey;
}

// Group 4's ped p (from 1) and the one after it, round.
Actor& group4Ped(StageState& stage, std::int32_t p) { return *stage.ped(4, static_cast<std::size_t>(p)); }
// Ped 1 gives 1 % 4 + 1 = 2, and ped 4 gives 4 % 4 + 1 = 1, which closes the ring.
std::int32_t nextPed(std::int32_t p) { return p % 4 + 1; }

void actOnEach(StageState& stage, const Group4KeyRow& row) {
  Player& player = *sharedPlayer;
  for (std::int32_t p = 1; p <= 4; ++p) {
    Actor& actor = group4Ped(stage, p);
    switch (row.op) {
      // Nothing to do for each ped here: runGroup4Block handles this operation itself, since it
      // concerns one pair only.
      case Group4Op::orderNextPed03F9: break;
      case Group4Op::eachOrderPlayer020F: actor.orderPlayer020F(player); break;
      case Group4Op::eachOrderPlayer01D2: actor.orderPlayer01D2(player); break;
      case Group4Op::eachSettings009C0319:
        actor.setting009C(0);
        actor.setting0319(row.a);
        break;
      case Group4Op::eachPerformAction: actor.performAction(row.a, row.b); break;
      case Group4Op::eachOrder011C: actor.order011C(); break;
    }
  }
}

BlockOutcome runGroup4Block(StageState& stage, const ModifierBlock& block) {
  for (const Group4KeyRow& row : group4ActionTable) {
    if (!isKeyDown(row.key)) continue;
    stage_lines::saySection(block.modifier, row.key);
    if (row.op == Group4Op::orderNextPed03F9) {
      group4Ped(stage, row.a).orderActor03F9(group4Ped(stage, nextPed(row.a)), row.b);
    } else {
      actOnEach(stage, row);
    }
    return BlockOutcome::endPass;
  }
  return BlockOutcome::noKey;
}

BlockOutcome runBlock(StageState& stage, const ModifierBlock& block) {
  switch (block.keys) {
    case BlockKeys::actor: return runActorBlock(stage, block);
    case BlockKeys::group4: return runGroup4Block(stage, block);
    case BlockKeys::car: return runCarControl(stage, block.car, block.modifier) ? BlockOutcome::endPass : BlockOutcome::noKey;
  }
  return BlockOutcome::noKey;
}

// The first block of the range whose modifier is down and whose gate flag is 1 runs.
BlockOutcome runFirstChosen(StageState& stage, BlockRange range) {
  // A modifier held while its flag is 0 is passed over, but once a block is chosen no later one is
  // tried, even if it finds no key. With left CTRL and left ALT both down and group 2 created,
  // block 2 runs and block 3 does not.
  for (std::size_t n = range.first; n <= range.last; ++n) {
    const ModifierBlock& block = blockNumber(n);
    if (isKeyDown(block.modifier) && gateOf(stage, block) != 0) return runBlock(stage, block);
  }
  return BlockOutcome::notChosen;
}

void cameraOnGroup2Ped(StageState& stage, std::int32_t ped) {
  const Point at = playerOffsetPoint(stage, kCameraBesidePlayer);
  sharedWorld->setCameraPosition(at.x, at.y, at.z + kCameraRaise, 0.0f, 0.0f, 0.0f);
  sharedWorld->pointCameraAtActor(*stage.ped(2, static_cast<std::size_t>(ped)));
}

void cameraBack(StageState& stage) {
  World& world = *sharedWorld;
  world.fade(kCameraFadeMs, 0);
  // The camera is switched only once the fade out has finished, so the jump is not seen; the fade
  // in at the end is not waited for.
  waitWhileFading(stage.thread);
  world.restoreCamera();
  world.cameraSetting0373();
  world.fade(kCameraFadeMs, 1);
}

void runPlainChord(StageState& stage, const PlainChord& chord) {
  if (!chordDown(chord.chord)) return;
  stage_lines::saySection(chord.chord.first, chord.chord.second);
  switch (chord.op) {
    case PlainOp::group2ToCars01D4:
      stage.ped(2, 1)->orderCar01D4(car(stage, 1));
      stage.ped(2, 2)->orderCar01D4(car(stage, 2));
      return;
    case PlainOp::cameraOnGroup2Ped: return cameraOnGroup2Ped(stage, chord.a);
    case PlainOp::cameraBack: return cameraBack(stage);
    case PlainOp::playerModelUse: return sharedPlayer->useModel052B(chord.a, chord.b);
    case PlainOp::playerModelUseAfterWait:
      // The wait holds up the rest of the section too, so the chords after this one are tested
      // only when it is over.
      yieldFor(stage.thread, kModelUseWaitMs);
      return sharedPlayer->useModel052B(chord.a, chord.b);
  }
}

// Where a chosen block leaves the section; nothing when it found none of its keys down.
std::optional<SectionEnd> endOf(BlockOutcome outcome) {
  // The empty result stands for noKey here, because runOnce calls this only after ruling out
  // notChosen.
  if (outcome == BlockOutcome::insert1Test) return SectionEnd::insert1Test;
  if (outcome == BlockOutcome::endPass) return SectionEnd::loopTop;
  return std::nullopt;
}

// One run of the section from its first test; nothing when the section is to run again.
std::optional<SectionEnd> runOnce(StageState& stage) {
  BlockOutcome outcome = runFirstChosen(stage, kLeftShiftBlock);
  if (outcome != BlockOutcome::notChosen) return endOf(outcome);
  reapplyFrozenTime(stage);
  outcome = runFirstChosen(stage, kOtherActorBlocks);
  if (outcome != BlockOutcome::notChosen) return endOf(outcome);
  // TAB+N gets its turn only when none of blocks 2 to 7 was chosen; once group 4's created flag is
  // set, TAB chooses block 7 and the run ends before this line.
  for (std::size_t c = 0; c < kChordsBeforeCarBlocks; ++c) runPlainChord(stage, plainChords[c]);
  outcome = runFirstChosen(stage, kCarBlocks);
  if (outcome != BlockOutcome::notChosen) return endOf(outcome);
  for (std::size_t c = kChordsBeforeCarBlocks; c < std::size(plainChords); ++c) runPlainChord(stage, plainChords[c]);
  return SectionEnd::loopTop;
}

}  // namespace

SectionEnd runChordSection(StageState& stage) {
  for (;;) {
    if (const std::optional<SectionEnd> end = runOnce(stage)) return *end;
    // Gives the host a turn between runs, so that key states can change; a modifier held alone
    // would otherwise keep this loop spinning.
    zeroWait(stage);
  }
}

}  // namespace lumaset
