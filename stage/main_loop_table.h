#pragma once
// The stage main loop's pass: its tests in their order. One row a test:
//   before    what comes first: the loop top's 250 ms wait (row 1 only), a zero wait, or nothing
//   chord     the two keys the test reads; Chord{} for a row that makes tests of its own
//   handler   what the chord runs, given the row's argument (a group, a car menu, a car slot);
//             nullptr for rows whose tests are still to come
//   then      whether the pass ends after the handler or goes on with the next row
//   missed    what runs instead when the chord is not down
// Rows 28 (the building entrances) and 29 (the chord section) make their own tests and take no
// chord.
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "stage/actor_groups.h"
#include "stage/car_menu.h"
#include "stage/dummy_and_player.h"
#include "stage/global_chords.h"
#include "stage/stage_ops.h"

namespace lumaset {

enum class Before : std::uint8_t { loopTop, zeroWait, nothing };
enum class Then : std::uint8_t { endPass, goOn };
enum class Missed : std::uint8_t { goOn, reapplyFrozenTime };

using PassHandler = void (*)(StageState& stage, std::int32_t argument);

struct PassTest {
  Before before;
  Chord chord;
  PassHandler handler;
  std::int32_t argument;
  Then then;
  Missed missed;
};

// Every handler as a PassHandler; one that takes no argument ignores the row's.
template <auto handler>
void passHandler(StageState& stage, std::int32_t argument) {
  if constexpr (std::is_invocable_v<decltype(handler), StageState&>) {
    handler(stage);
    (void)argument;
  } else {
    handler(stage, argument);
  }
}

inline constexpr std::int32_t kLoopTopMs = 250;

// clang-format off
inline constexpr PassTest passTests[] = {
    /*  1 */ {Before::loopTop,  {Key::insert, Key::digit0}, &passHandler<runTimeOfDayMenu>,   0, Then::endPass, Missed::goOn},
    /*  2 */ {Before::nothing,  {Key::insert, Key::t},      &passHandler<enableTextDisplay>,  0, Then::goOn,    Missed::goOn},
    /*  3 */ {Before::nothing,  {Key::del,    Key::t},      &passHandler<disableTextDisplay>, 0, Then::goOn,    Missed::goOn},
    /*  4 */ {Before::nothing,  {Key::del,    Key::digit0}, &passHandler<unfreezeTime>,       0, Then::endPass, Missed::goOn},
    /*  5 */ {Before::zeroWait, {Key::insert, Key::digit1}, &passHandler<createActorGroup>,   1, Then::endPass, Missed::reapplyFrozenTime},
    /*  6 */ {Before::zeroWait, {Key::del,    Key::digit1}, &passHandler<deleteActorGroup>,   1, Then::endPass, Missed::goOn},
    /*  7 */ {Before::zeroWait, {Key::insert, Key::digit2}, &passHandler<createActorGroup>,   2, Then::endPass, Missed::goOn},
    /*  8 */ {Before::zeroWait, {Key::del,    Key::digit2}, &passHandler<deleteActorGroup>,   2, Then::endPass, Missed::goOn},
    /*  9 */ {Before::zeroWait, {Key::insert, Key::digit3}, &passHandler<createActorGroup>,   3, Then::endPass, Missed::reapplyFrozenTime},
    /* 10 */ {Before::zeroWait, {Key::del,    Key::digit3}, &passHandler<deleteActorGroup>,   3, Then::endPass, Missed::goOn},
    /* 11 */ {Before::zeroWait, {Key::insert, Key::digit4}, &passHandler<createActorGroup>,   4, Then::endPass, Missed::goOn},
    /* 12 */ {Before::zeroWait, {Key::del,    Key::digit4}, &passHandler<deleteActorGroup>,   4, Then::endPass, Missed::goOn},
    /* 13 */ {Before::zeroWait, {Key::insert, Key::digit5}, &passHandler<runCarModelMenu>,    0, Then::endPass, Missed::goOn},
    /* 14 */ {Before::zeroWait, {Key::del,    Key::digit5}, &passHandler<deleteCar>,          1, Then::endPass, Missed::goOn},
    /* 15 */ {Before::zeroWait, {Key::insert, Key::digit6}, &passHandler<runCarModelMenu>,    1, Then::endPass, Missed::reapplyFrozenTime},
    /* 16 */ {Before::zeroWait, {Key::del,    Key::digit5}, &passHandler<deleteCar>,          1, Then::endPass, Missed::goOn},
    /* 17 */ {Before::zeroWait, {Key::insert, Key::digit7}, &passHandler<runCarModelMenu>,    2, Then::endPass, Missed::goOn},
    /* 18 */ {Before::zeroWait, {Key::del,    Key::digit7}, &passHandler<deleteCar>,          2, Then::endPass, Missed::goOn},
    /* 19 */ {Before::zeroWait, {Key::insert, Key::digit8}, &passHandler<runCarModelMenu>,    3, Then::endPass, Missed::reapplyFrozenTime},
    /* 20 */ {Before::zeroWait, {Key::del,    Key::digit7}, &passHandler<deleteCar>,          2, Then::endPass, Missed::goOn},
    /* 21 */ {Before::zeroWait, {Key::insert, Key::s},      &passHandler<runPlayerModelMenu>, 0, Then::endPass, Missed::goOn},
    /* 22 */ {Before::zeroWait, {Key::insert, Key::c},      &passHandler<createDummyActor>,   0, Then::goOn,    Missed::reapplyFrozenTime},
    /* 23 */ {Before::zeroWait, {Key::del,    Key::c},      &passHandler<deleteDummyActor>,   0, Then::endPass, Missed::goOn},
    /* 24 */ {Before::zeroWait, {Key::del,    Key::back},   &passHandler<deleteAll>,          0, Then::endPass, Missed::goOn},
    /* 25 */ {Before::nothing,  {Key::insert, Key::digit9}, &passHandler<nextWeather>,        0, Then::endPass, Missed::goOn},
    /* 26 */ {Before::nothing,  {Key::insert, Key::w},      &passHandler<raisePlayerLevel>,   0, Then::endPass, Missed::goOn},
    /* 27 */ {Before::nothing,  {Key::del,    Key::w},      &passHandler<lowerPlayerLevel>,   0, Then::endPass, Missed::goOn},
    /* 28 */ {Before::nothing,  Chord{},                    nullptr,                          0, Then::endPass, Missed::goOn},
    /* 29 */ {Before::nothing,  Chord{},                    nullptr,                          0, Then::endPass, Missed::goOn},
};
// clang-format on
static_assert(std::size(passTests) == 29);

namespace pass_checks {
constexpr int zeroWaits() {
  int n = 0;
  for (const PassTest& test : passTests) n += test.before == Before::zeroWait ? 1 : 0;
  return n;
}
static_assert(zeroWaits() == 20, "a pass in which nothing matches yields twenty times after its loop top");
static_assert(passTests[0].before == Before::loopTop, "every pass starts at the loop top");
}  // namespace pass_checks

}  // namespace lumaset
