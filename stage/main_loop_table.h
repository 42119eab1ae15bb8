#pragma once
// The stage main loop's pass: its 29 tests in their order. Rows 1 to 27, one a chord:
//   before    what comes first: the loop top's 250 ms wait (row 1 only), a zero wait, or nothing
//   chord     the two keys the test reads
//   handler   what the chord runs, given the row's argument (a group, a car menu, a car slot)
//   then      whether the pass ends after the handler or goes on with the next row
//   missed    what runs instead when the chord is not down
// Rows 28 (the building entrances) and 29 (the chord section) are of their own kind: they take
// no chord and make tests of their own, and each says where the pass goes on.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "stage/actor_groups.h"
#include "stage/car_menu.h"
#include "stage/chord_section.h"
#include "stage/doors.h"
#include "stage/dummy_and_player.h"
#include "stage/global_chords.h"
#include "stage/key_docs.h"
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

// Row 28: true when a door was taken, which ends the pass; otherwise the chord section follows.
inline bool buildingEntrances(StageState& stage) {
  DoorContext doors{stage.thread, stage.insideInterior, stage.interiorActors};
  return runDoorTests(doors);
}
// Row 29, the last, always ends the pass: at the loop top, or (after left SHIFT+S) at the
// INSERT+1 test, without the loop top's wait.
inline SectionEnd chordSection(StageState& stage) { return runChordSection(stage); }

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
    /* 25 */ {Before::nothing,  kNextWeatherChord,          &passHandler<nextWeather>,        0, Then::endPass, Missed::goOn},
    /* 26 */ {Before::nothing,  {Key::insert, Key::w},      &passHandler<raisePlayerLevel>,   0, Then::endPass, Missed::goOn},
    /* 27 */ {Before::nothing,  {Key::del,    Key::w},      &passHandler<lowerPlayerLevel>,   0, Then::endPass, Missed::goOn},
    // 28: buildingEntrances, 29: chordSection
};
// clang-format on
static_assert(std::size(passTests) == 27, "27 chords, then the two rows that make tests of their own");

// What GAME KEYS says of each row, row for row.
inline constexpr KeyDoc passTestDocs[] = {
    /*  1 */ {KeyHeading::global, "Time-of-day menu: PAGE UP and PAGE DOWN step the hour, shown on screen as a number, "
                                  "and set the clock to it; BACKSPACE closes the menu and freezes time at that hour. "
                                  "The menu starts from the hour last chosen ({firstHour} the first time)."},
    /*  2 */ {KeyHeading::global, "Status texts on. Shows \"Lumaset Text is now ON. Hi there!\""},
    /*  3 */ {KeyHeading::global, "Status texts off, as they are when the stage starts. Shows \"Lumaset Text is now "
                                  "OFF. Bye!\""},
    /*  4 */ {KeyHeading::global, "Time runs again from the hour last chosen, with the weather last chosen. Status "
                                  "text: \"The sands of TIME flow freely once again.\""},
    /*  5 */ {KeyHeading::actorGroups, "Cast group {group} ({size} actor): its old actor goes, then the actor model menu."},
    /*  6 */ {KeyHeading::actorGroups, "Delete group {group}'s actor."},
    /*  7 */ {KeyHeading::actorGroups, "Cast group {group} ({size} actors): its old actors go, then the actor model menu for "
                                       "each in turn."},
    /*  8 */ {KeyHeading::actorGroups, "Delete group {group}'s actors."},
    /*  9 */ {KeyHeading::actorGroups, "Cast group {group} ({size} actors), the same way."},
    /* 10 */ {KeyHeading::actorGroups, "Delete group {group}'s actors."},
    /* 11 */ {KeyHeading::actorGroups, "Cast group {group} ({size} actors), the same way."},
    /* 12 */ {KeyHeading::actorGroups, "Delete group {group}'s actors."},
    /* 13 */ {KeyHeading::cars, "Car {menuSlot} from list {menuList}, models {lowest} to {highest}: car {menuSlot} goes at once, then "
                            "the car model menu."},
    /* 14 */ {KeyHeading::cars, "Delete car {car}."},
    /* 15 */ {KeyHeading::cars, "Car {menuSlot} from list {menuList}, models {lowest} to {highest}, the same way."},
    /* 16 */ {KeyHeading::cars, nullptr},
    /* 17 */ {KeyHeading::cars, "Car {menuSlot} from list {menuList}, models {lowest} to {highest}: car {menuSlot} goes at once, then "
                            "the car model menu."},
    /* 18 */ {KeyHeading::cars, "Delete car {car}."},
    /* 19 */ {KeyHeading::cars, "Car {menuSlot} from list {menuList}, models {lowest} to {highest}, the same way."},
    /* 20 */ {KeyHeading::cars, nullptr},
    /* 21 */ {KeyHeading::dummyAndPlayer, "Player model menu: dress the player in one of the {namedModels} named models. "
                                          "It starts at the first name, {firstName}, every time."},
    /* 22 */ {KeyHeading::dummyAndPlayer, "Place the dummy actor where you stand; an earlier dummy goes. Shows \"The "
                                          "DUMMY actor has been created!\""},
    /* 23 */ {KeyHeading::dummyAndPlayer, "Remove the dummy actor. Shows \"The DUMMY actor has been deleted!\""},
    /* 24 */ {KeyHeading::global, "Delete everything: the actors of all {groups} groups, the dummy actor and both cars. "
                                  "No text."},
    /* 25 */ {KeyHeading::global, "Next weather: {weathers}, and round to {firstWeather} again. Status text: "
                                  "\"{nextWeatherText}\" and so on."},
    /* 26 */ {KeyHeading::global, "Player level up by one, from {lowestLevel} to {highestLevel}, and from "
                                  "{highestLevel} round to {lowestLevel}. No text."},
    /* 27 */ {KeyHeading::global, "Player level down by one, never below {lowestLevel}. No text."},
};
static_assert(std::size(passTestDocs) == std::size(passTests));

namespace pass_checks {
constexpr int zeroWaits() {
  int n = 0;
  for (const PassTest& test : passTests) n += test.before == Before::zeroWait ? 1 : 0;
  return n;
}
static_assert(zeroWaits() == 20, "a pass in which nothing matches yields twenty times after its loop top");
static_assert(passTests[0].before == Before::loopTop, "every pass starts at the loop top");
constexpr bool everyRowHasItsChord() {
  for (const PassTest& test : passTests)
    if (virtualKey(test.chord.first) == 0 || virtualKey(test.chord.second) == 0) return false;
  return true;
}
static_assert(everyRowHasItsChord());
}  // namespace pass_checks

// Whether a row's handler opens a menu: a loop of its own that reads the menu keys until
// BACKSPACE, so that a chord held on opens it once and does not act again. Not a constant
// expression: the sanitizers' builds cannot compare functions' addresses at compile time.
inline bool opensMenu(PassHandler handler) {
  return handler == &passHandler<runTimeOfDayMenu> || handler == &passHandler<createActorGroup> ||
         handler == &passHandler<runCarModelMenu> || handler == &passHandler<runPlayerModelMenu>;
}

// The chord of the first row that runs the handler with the argument, Chord{} when none does:
// for the tests and tools that must press "the chord that casts group 2". A handler that takes
// no argument is found with any. Not a constant expression, for the reason above.
template <auto handler>
Chord chordOf(std::int32_t argument = 0) {
  constexpr bool takesArgument = !std::is_invocable_v<decltype(handler), StageState&>;
  for (const PassTest& test : passTests)
    if (test.handler == &passHandler<handler> && (!takesArgument || test.argument == argument)) return test.chord;
  return Chord{};
}

// The row a pass starts at after left SHIFT+S: INSERT+1, with its own zero wait before it.
inline constexpr std::size_t kInsert1Row = 4;
static_assert(passTests[kInsert1Row].chord.first == Key::insert && passTests[kInsert1Row].chord.second == Key::digit1 &&
              passTests[kInsert1Row].before == Before::zeroWait);

}  // namespace lumaset
