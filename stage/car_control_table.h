#pragma once
// The car control table: the keys tested under HOME for car 1 and under END for car 2, and the
// confirmations each shows while the status texts are on. Pure data, walked by
// stage/car_control.cpp; beside it, the KeyDocs in which GAME KEYS tells its rows.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/custom_texts.h"
#include "platform/keys.h"
#include "stage/key_docs.h"

namespace lumaset::car_control_table {

// What a row does to the block's car C; value is the row's value.
enum class CarOp : std::uint8_t {
  normalDriving,  // Car::setNormalDriving
  psychoDriving,  // Car::setPsychoDriving
  speedUp,        // carSpeedUp: the next of the six speed steps
  speedDown,      // carSpeedDown: the step before
  immunities,     // Car::setImmunities, all five the value
  behaviour,      // Car::setBehaviour (value: one of the bits 1, 2, 4, 8, or 0)
};

// A confirmation for car 1 and one for car 2.
struct CarTexts {
  TextKey car1, car2;
};

// One row: the key, the operation and its value, and the confirmation (nullptr: none, or for the
// speed rows the one of the new step, below).
struct CarKeyRow {
  Key key;
  CarOp op;
  std::int32_t value;
  const CarTexts* confirms;
};

inline constexpr CarTexts kNormalTexts{"!DVNOR1", "!DVNOR2"};
inline constexpr CarTexts kPsychoTexts{"!DVPSY1", "!DVPSY2"};
inline constexpr CarTexts kImmunitiesOnTexts{"!IMM1ON", "!IMM2ON"};
inline constexpr CarTexts kImmunitiesOffTexts{"!IMM1OF", "!IMM2OF"};
inline constexpr CarTexts kFollowRoadsTexts{"!C1BVR1", "!C2BVR1"};
inline constexpr CarTexts kKillPlayerTexts{"!C1BVR2", "!C2BVR2"};
inline constexpr CarTexts kDriveToPlayerTexts{"!C1BVR3", "!C2BVR3"};
inline constexpr CarTexts kIgnoreRoadsTexts{"!C1BVR4", "!C2BVR4"};

// clang-format off
using enum CarOp;
inline constexpr CarKeyRow carControlTable[] = {
    //       key         operation      value  confirmation
    /*  1 */ {Key::q,     normalDriving, 0,     &kNormalTexts},
    /*  2 */ {Key::w,     psychoDriving, 0,     &kPsychoTexts},
    /*  3 */ {Key::e,     speedUp,       0,     nullptr},
    /*  4 */ {Key::r,     speedDown,     0,     nullptr},
    /*  5 */ {Key::t,     immunities,    1,     &kImmunitiesOnTexts},
    /*  6 */ {Key::y,     immunities,    0,     &kImmunitiesOffTexts},
    /*  7 */ {Key::u,     behaviour,     1,     &kFollowRoadsTexts},
    /*  8 */ {Key::i,     behaviour,     2,     &kKillPlayerTexts},
    /*  9 */ {Key::o,     behaviour,     4,     &kDriveToPlayerTexts},
    /* 10 */ {Key::p,     behaviour,     8,     &kIgnoreRoadsTexts},
    /* 11 */ {Key::space, behaviour,     0,     nullptr},
};
// clang-format on
static_assert(std::size(carControlTable) == 11);

// What GAME KEYS says of each key, row for row, in car 1's words.
inline constexpr KeyDoc carControlDocs[] = {
    /*  1 */ {KeyHeading::carControl, "NORMAL driving: \"{confirms}\""},
    /*  2 */ {KeyHeading::carControl, "PSYCHO driving: \"{confirms}\""},
    /*  3 */ {KeyHeading::carControl, "One speed step faster: {speedNames} (\"{slowest}\" and so on). A car's "
                                      "first {faster} gives {slowestName}; at {fastestName}, {faster} gives "
                                      "{fastestName} again."},
    /*  4 */ {KeyHeading::carControl, "One speed step slower, down to {slowestName}; before the car's first "
                                      "{faster}, nothing."},
    /*  5 */ {KeyHeading::carControl, "Immunities on: \"{confirms}\""},
    /*  6 */ {KeyHeading::carControl, "Immunities off: \"{confirms}\""},
    /*  7 */ {KeyHeading::carControl, "\"{confirms}\""},
    /*  8 */ {KeyHeading::carControl, "\"{confirms}\""},
    /*  9 */ {KeyHeading::carControl, "\"{confirms}\""},
    /* 10 */ {KeyHeading::carControl, "\"{confirms}\""},
    /* 11 */ {KeyHeading::carControl, "Driving behaviour {value}, none of those of U, I, O and P; no text."},
};
static_assert(std::size(carControlDocs) == std::size(carControlTable));

// The six speed steps' confirmations, SLOW to FASTEST; the speeds are the stage's carSpeedSteps.
inline constexpr std::size_t kSpeedSteps = 6;
inline constexpr CarTexts speedTexts[] = {
    /* 1 */ {"!C1SPD1", "!C2SPD1"},
    /* 2 */ {"!C1SPD2", "!C2SPD2"},
    /* 3 */ {"!C1SPD3", "!C2SPD3"},
    /* 4 */ {"!C1SPD4", "!C2SPD4"},
    /* 5 */ {"!C1SPD5", "!C2SPD5"},
    /* 6 */ {"!C1SPD6", "!C2SPD6"},
};
static_assert(std::size(speedTexts) == kSpeedSteps);

namespace checks {
constexpr bool speedRowsConfirmByStep() {
  for (const CarKeyRow& row : carControlTable)
    if ((row.op == CarOp::speedUp || row.op == CarOp::speedDown) && row.confirms != nullptr) return false;
  return true;
}
static_assert(speedRowsConfirmByStep());
}  // namespace checks

}  // namespace lumaset::car_control_table
