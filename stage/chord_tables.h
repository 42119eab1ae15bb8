#pragma once
// The chord section's tables: the nine modifier blocks, the keys of the actor blocks and of the
// group-4 block, and the chords without a modifier. Pure data, walked by stage/chord_section.cpp;
// beside each table, the KeyDocs in which GAME KEYS tells its rows. The car blocks' keys are in
// stage/car_control_table.h.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/keys.h"
#include "stage/key_docs.h"
#include "stage/stage_ops.h"

namespace lumaset::chord_tables {

// ---- the modifier blocks -------------------------------------------------------------------------

enum class BlockKeys : std::uint8_t { actor, group4, car };

// One modifier block, chosen while its key is down and its gate flag is 1:
//   modifier  the key held
//   keys      the table of the keys tested under it
//   group     the group whose created flag gates the block (actor and group-4 blocks)
//   ped       the ped of that group that acts (actor blocks)
//   car       the car slot, 1 or 2, whose created flag gates the block (car blocks)
struct ModifierBlock {
  Key modifier;
  BlockKeys keys;
  std::uint8_t group;
  std::uint8_t ped;
  std::uint8_t car;
};

// Tested in this order: block 1 alone, then the first chosen of blocks 2 to 7, then the first
// chosen of blocks 8 and 9.
inline constexpr ModifierBlock modifierBlocks[] = {
    // modifier          keys               group ped car
    /* 1 */ {Key::leftShift,    BlockKeys::actor,  1, 1, 0},
    /* 2 */ {Key::leftControl,  BlockKeys::actor,  2, 1, 0},
    /* 3 */ {Key::leftAlt,      BlockKeys::actor,  2, 2, 0},
    /* 4 */ {Key::rightAlt,     BlockKeys::actor,  3, 1, 0},
    /* 5 */ {Key::rightControl, BlockKeys::actor,  3, 2, 0},
    /* 6 */ {Key::rightShift,   BlockKeys::actor,  3, 3, 0},
    /* 7 */ {Key::tab,          BlockKeys::group4, 4, 0, 0},
    /* 8 */ {Key::home,         BlockKeys::car,    0, 0, 1},
    /* 9 */ {Key::end,          BlockKeys::car,    0, 0, 2},
};
static_assert(std::size(modifierBlocks) == 9);

// What GAME KEYS says of each block, block for block: who acts.
inline constexpr KeyDoc modifierBlockDocs[] = {
    /* 1 */ {KeyHeading::actorBlocks, "Group {group}'s actor: every key below."},
    /* 2 */ {KeyHeading::actorBlocks, "Group {group}'s {ped} actor: every key below but the LEFT SHIFT ones."},
    /* 3 */ {KeyHeading::actorBlocks, "Group {group}'s {ped} actor: the same."},
    /* 4 */ {KeyHeading::actorBlocks, "Group {group}'s {ped} actor: the same."},
    /* 5 */ {KeyHeading::actorBlocks, "Group {group}'s {ped} actor: the same."},
    /* 6 */ {KeyHeading::actorBlocks, "Group {group}'s {ped} actor: the same."},
    /* 7 */ {KeyHeading::group4, "The {size} actors of group {group}: the keys below."},
    /* 8 */ {KeyHeading::carControl, "Car {car}: the keys below."},
    /* 9 */ {KeyHeading::carControl, "Car {car}: the keys below, the same with \"Car {car}\" in the texts."},
};
static_assert(std::size(modifierBlockDocs) == std::size(modifierBlocks));

// The blocks of each of the three block steps of the section, as ranges of the table above.
struct BlockRange {
  std::size_t first, last;  // block numbers from 1, both ends included
};
inline constexpr BlockRange kLeftShiftBlock{1, 1};
inline constexpr BlockRange kOtherActorBlocks{2, 7};
inline constexpr BlockRange kCarBlocks{8, 9};

// ---- the actor blocks' keys ----------------------------------------------------------------------

// When a row counts; a row whose condition is false is skipped as if its key were up.
enum class Condition : std::uint8_t {
  always,
  dummyCreated,
  dummyMissing,
  car1Created,
  car2Created,
  group1Only,  // only in block 1 (left SHIFT)
};

// What a row does to the block's actor A; a and b are the row's values.
enum class ActorOp : std::uint8_t {
  performAction,      // Actor::performAction (a: action, b: ms)
  performAction04EB,  // Actor::performAction04EB (a, b)
  orderPlayer01DF,    // towards the player
  orderPlayer01D2,
  orderPlayer020F,
  moveToDummy0211,    // to where the dummy stands (its offset 0, 0, 0)
  moveToDummy0239,
  needDummy,          // "!WALKN" for 3000 ms, whatever the status texts say
  order011C,
  order03E2,
  orderCar01D5,       // towards car a
  orderCar01D4,
  setting011A,        // (a)
  useModel052B,       // Actor::useModel052B (a: model, b: on)
};

// After a row has acted: the pass ends; the block goes on with its next row; or (block 1 only)
// the pass goes on at the main loop's INSERT+1 test, skipping the loop top's wait.
enum class After : std::uint8_t { endPass, nextRow, insert1InBlock1 };

struct ActorKeyRow {
  Key key;
  Condition condition;
  ActorOp op;
  std::int32_t a, b;
  After after;
};

inline constexpr std::int32_t kActionMs = 2000;

// clang-format off
using enum Condition;
using enum ActorOp;
using enum After;
inline constexpr ActorKeyRow actorActionTable[] = {
    //       key            condition     operation           a  b          after
    /*  1 */ {Key::q,        always,       performAction,      19, kActionMs, endPass},
    /*  2 */ {Key::w,        always,       performAction,      31, kActionMs, endPass},
    /*  3 */ {Key::e,        always,       performAction,      33, kActionMs, endPass},
    /*  4 */ {Key::r,        always,       performAction,       3, kActionMs, endPass},
    /*  5 */ {Key::t,        always,       performAction,       2, kActionMs, endPass},
    /*  6 */ {Key::y,        always,       performAction,       8, kActionMs, endPass},
    /*  7 */ {Key::u,        always,       performAction,      20, kActionMs, endPass},
    /*  8 */ {Key::i,        always,       performAction,       9, kActionMs, endPass},
    /*  9 */ {Key::o,        always,       performAction,      11, kActionMs, endPass},
    /* 10 */ {Key::p,        always,       performAction,      10, kActionMs, endPass},
    /* 11 */ {Key::a,        always,       performAction,      16, kActionMs, endPass},
    /* 12 */ {Key::s,        always,       performAction04EB,   1, kActionMs, insert1InBlock1},
    /* 13 */ {Key::d,        always,       performAction,      14, kActionMs, endPass},
    /* 14 */ {Key::f,        always,       performAction,      21, kActionMs, endPass},
    /* 15 */ {Key::g,        always,       performAction,      24, kActionMs, endPass},
    /* 16 */ {Key::h,        always,       performAction,      25, kActionMs, endPass},
    /* 17 */ {Key::j,        always,       performAction,      15, kActionMs, endPass},
    /* 18 */ {Key::k,        always,       performAction,      17, kActionMs, endPass},
    /* 19 */ {Key::l,        always,       performAction,      30, kActionMs, endPass},
    /* 20 */ {Key::z,        always,       orderPlayer01DF,     0, 0,         endPass},
    /* 21 */ {Key::x,        always,       orderPlayer01D2,     0, 0,         endPass},
    /* 22 */ {Key::c,        dummyCreated, moveToDummy0211,     0, 0,         endPass},
    /* 23 */ {Key::c,        dummyMissing, needDummy,           0, 0,         nextRow},
    /* 24 */ {Key::v,        dummyCreated, moveToDummy0239,     0, 0,         endPass},
    /* 25 */ {Key::v,        dummyMissing, needDummy,           0, 0,         nextRow},
    /* 26 */ {Key::b,        always,       order011C,           0, 0,         endPass},
    /* 27 */ {Key::n,        car1Created,  orderCar01D5,        1, 0,         endPass},
    /* 28 */ {Key::m,        car2Created,  orderCar01D5,        2, 0,         endPass},
    /* 29 */ {Key::comma,    car1Created,  orderCar01D4,        1, 0,         endPass},
    /* 30 */ {Key::period,   car2Created,  orderCar01D4,        2, 0,         endPass},
    /* 31 */ {Key::space,    always,       order03E2,           0, 0,         endPass},
    /* 32 */ {Key::back,     always,       orderPlayer020F,     0, 0,         endPass},
    /* 33 */ {Key::pageUp,   always,       performAction,      32, 1,         endPass},
    /* 34 */ {Key::pageDown, always,       performAction,      29, 1,         endPass},
    /* 35 */ {Key::end,      group1Only,   setting011A,         0, 0,         endPass},
    /* 36 */ {Key::f5,       group1Only,   useModel052B,      258, 1,         endPass},
    /* 37 */ {Key::f6,       group1Only,   useModel052B,      258, 0,         endPass},
};
// clang-format on
static_assert(std::size(actorActionTable) == 37);

// What GAME KEYS says of each key, row for row; a key an earlier row lists has nothing more to
// tell. The actions are the host's own, by number. GAME KEYS puts "LEFT SHIFT only: " before the
// text of a key that only block 1 reads.
inline constexpr KeyDoc actorActionDocs[] = {
    /*  1 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  2 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  3 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  4 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  5 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  6 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  7 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  8 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /*  9 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 10 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 11 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 12 */ {KeyHeading::actorBlocks, "Action {a} of the game's other kind, for {time}."},
    /* 13 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 14 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 15 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 16 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 17 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 18 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 19 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 20 */ {KeyHeading::actorBlocks, "An order towards you, the player."},
    /* 21 */ {KeyHeading::actorBlocks, "Another order towards you."},
    /* 22 */ {KeyHeading::actorBlocks, "Goes to where the dummy actor stands. Without a dummy, shows \"You "
                                       "need to CREATE the DUMMY actor first (use INSERT + C)\" instead."},
    /* 23 */ {KeyHeading::actorBlocks, nullptr},
    /* 24 */ {KeyHeading::actorBlocks, "Goes to where the dummy actor stands, the other way. Without a dummy, "
                                       "the same text as C."},
    /* 25 */ {KeyHeading::actorBlocks, nullptr},
    /* 26 */ {KeyHeading::actorBlocks, "An order of the game's."},
    /* 27 */ {KeyHeading::actorBlocks, "An order towards car {a}, while car {a} exists; the mini-tutorial "
                                       "gives it before its car drives off."},
    /* 28 */ {KeyHeading::actorBlocks, "The same towards car {a}, while car {a} exists."},
    /* 29 */ {KeyHeading::actorBlocks, "Another order towards car {a}, while car {a} exists."},
    /* 30 */ {KeyHeading::actorBlocks, "The same towards car {a}, while car {a} exists."},
    /* 31 */ {KeyHeading::actorBlocks, "Another order of the game's."},
    /* 32 */ {KeyHeading::actorBlocks, "An order towards you, the one every actor gets as it is created."},
    /* 33 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 34 */ {KeyHeading::actorBlocks, "Action {a}, for {time}."},
    /* 35 */ {KeyHeading::actorBlocks, "turns a setting of the game's off."},
    /* 36 */ {KeyHeading::actorBlocks, "model {a} {onOff}."},
    /* 37 */ {KeyHeading::actorBlocks, "model {a} {onOff}."},
};
static_assert(std::size(actorActionDocs) == std::size(actorActionTable));

// ---- the group-4 block's keys --------------------------------------------------------------------

// What a row does; "each" acts on group 4's four peds in order, one after the other.
enum class Group4Op : std::uint8_t {
  orderNextPed03F9,  // ped a with the ped after it (ped 4 with ped 1) as the other, for b ms
  eachOrderPlayer020F,
  eachOrderPlayer01D2,
  eachSettings009C0319,  // for each: Actor::setting009C (0), then Actor::setting0319 (a)
  eachPerformAction,     // (a: action, b: ms)
  eachOrder011C,
};

struct Group4KeyRow {
  Key key;
  Group4Op op;
  std::int32_t a, b;
};

inline constexpr std::int32_t kPedOrderMs = 20000;

// clang-format off
using enum Group4Op;
inline constexpr Group4KeyRow group4ActionTable[] = {
    //       key            operation               a  b
    /*  1 */ {Key::f4,       orderNextPed03F9,       1, kPedOrderMs},
    /*  2 */ {Key::f5,       orderNextPed03F9,       2, kPedOrderMs},
    /*  3 */ {Key::f6,       orderNextPed03F9,       3, kPedOrderMs},
    /*  4 */ {Key::f7,       orderNextPed03F9,       4, kPedOrderMs},
    /*  5 */ {Key::f8,       eachOrderPlayer020F,    0, 0},
    /*  6 */ {Key::f9,       eachOrderPlayer01D2,    0, 0},
    /*  7 */ {Key::f10,      eachSettings009C0319,   0, 0},
    /*  8 */ {Key::f11,      eachSettings009C0319,   1, 0},
    /*  9 */ {Key::f12,      eachPerformAction,     19, kActionMs},
    /* 10 */ {Key::space,    eachOrder011C,          0, 0},
    /* 11 */ {Key::pageUp,   eachPerformAction,     32, 1},
    /* 12 */ {Key::pageDown, eachPerformAction,     29, 1},
};
// clang-format on
static_assert(std::size(group4ActionTable) == 12);

// What GAME KEYS says of each key, row for row.
inline constexpr KeyDoc group4ActionDocs[] = {
    /*  1 */ {KeyHeading::group4, "Ped {a}: an order towards ped {next}, for {time}."},
    /*  2 */ {KeyHeading::group4, "Ped {a}: the same towards ped {next}."},
    /*  3 */ {KeyHeading::group4, "Ped {a}: the same towards ped {next}."},
    /*  4 */ {KeyHeading::group4, "Ped {a}: the same towards ped {next}."},
    /*  5 */ {KeyHeading::group4, "All {size}: an order towards you, the one every actor gets as it is "
                                  "created."},
    /*  6 */ {KeyHeading::group4, "All {size}: another order towards you."},
    /*  7 */ {KeyHeading::group4, "All {size}: two settings of the game's {onOff}."},
    /*  8 */ {KeyHeading::group4, "All {size}: the first of those settings off, the second {onOff}."},
    /*  9 */ {KeyHeading::group4, "All {size}: action {a}, for {time}."},
    /* 10 */ {KeyHeading::group4, "All {size}: an order of the game's."},
    /* 11 */ {KeyHeading::group4, "All {size}: action {a}, for {time}."},
    /* 12 */ {KeyHeading::group4, "All {size}: action {a}, for {time}."},
};
static_assert(std::size(group4ActionDocs) == std::size(group4ActionTable));

// ---- the chords without a modifier ---------------------------------------------------------------

enum class PlainOp : std::uint8_t {
  group2ToCars01D4,         // group 2's ped 1 towards car 1, ped 2 towards car 2
  cameraOnGroup2Ped,        // the camera beside the player, pointed at group 2's ped a
  cameraBack,               // fade out, the camera back behind the player, fade in
  playerModelUse,           // Player::useModel052B (a: model, b: on)
  playerModelUseAfterWait,  // the same after a 500 ms wait
};

// None tests a flag, none ends the pass: several can act in one run of the section.
struct PlainChord {
  Chord chord;
  PlainOp op;
  std::int32_t a, b;
};

// TAB+N comes between the actor blocks and the car blocks; the others follow the car blocks.
// clang-format off
using enum PlainOp;
inline constexpr PlainChord plainChords[] = {
    //      chord                    operation                  a  b
    /* 1 */ {{Key::tab, Key::n},     group2ToCars01D4,          0, 0},
    /* 2 */ {{Key::c, Key::digit1},  cameraOnGroup2Ped,         1, 0},
    /* 3 */ {{Key::c, Key::digit2},  cameraOnGroup2Ped,         2, 0},
    /* 4 */ {{Key::c, Key::space},   cameraBack,                0, 0},
    /* 5 */ {{Key::p, Key::f5},      playerModelUse,          258, 1},
    /* 6 */ {{Key::p, Key::f6},      playerModelUseAfterWait, 258, 0},
};
// clang-format on
static_assert(std::size(plainChords) == 6);

// What GAME KEYS says of each chord, row for row.
inline constexpr KeyDoc plainChordDocs[] = {
    /* 1 */ {KeyHeading::cameraAndPlayer, "Group 2's actors: the first an order towards car 1, the second towards "
                                          "car 2. Only while group 4 is not complete; once it is, TAB is "
                                          "group 4's key, and TAB + N does nothing."},
    /* 2 */ {KeyHeading::cameraAndPlayer, "The camera next to you, pointed at group 2's {ped} actor."},
    /* 3 */ {KeyHeading::cameraAndPlayer, "The camera next to you, pointed at group 2's {ped} actor."},
    /* 4 */ {KeyHeading::cameraAndPlayer, "The game's own camera again: the screen fades out and back in."},
    /* 5 */ {KeyHeading::cameraAndPlayer, "Your model {a} {onOff}."},
    /* 6 */ {KeyHeading::cameraAndPlayer, "Your model {a} {onOff}, after {wait}."},
};
static_assert(std::size(plainChordDocs) == std::size(plainChords));
inline constexpr std::size_t kChordsBeforeCarBlocks = 1;

inline constexpr std::int32_t kNeedDummyMs = 3000;
inline constexpr std::int32_t kModelUseWaitMs = 500;
inline constexpr std::int32_t kCameraFadeMs = 1000;
inline constexpr Point kCameraBesidePlayer{0.0f, 3.0f, 0.0f};
inline constexpr float kCameraRaise = 1.0f;

namespace checks {

constexpr bool onlyTheLastThreeAreGroup1Only() {
  for (std::size_t r = 0; r < std::size(actorActionTable); ++r)
    if ((actorActionTable[r].condition == Condition::group1Only) != (r >= 34)) return false;
  return true;
}
static_assert(onlyTheLastThreeAreGroup1Only());

constexpr bool groupPedsExist() {
  for (const ModifierBlock& block : modifierBlocks) {
    if (block.keys == BlockKeys::car && (block.car < 1 || block.car > 2)) return false;
    if (block.keys != BlockKeys::car && (block.group < 1 || block.group > 4 || block.ped > block.group)) return false;
    if ((block.keys == BlockKeys::actor) != (block.ped >= 1)) return false;
  }
  return true;
}
static_assert(groupPedsExist(), "every block names a ped of its group or one of the two cars");

static_assert(modifierBlocks[kOtherActorBlocks.last - 1].keys == BlockKeys::group4 &&
              modifierBlocks[kCarBlocks.first - 1].keys == BlockKeys::car);

}  // namespace checks

}  // namespace lumaset::chord_tables
