/*
 * Turns each way through a door into constant data: a spot to test, a title and a short program of
 * steps. Small constexpr functions build the spots and steps, filling the fields an operation
 * reads. A door's number is its index plus one, and table order is test order, so the first match
 * wins. Steps run front to back while the screen is dark, which makes their order part of the
 * behaviour. Compile-time checks at the end walk the table and stop the build when an edit breaks
 * its counts.
 */
#pragma once
// The building entrances: 22 doors, each an entrance spot and one exit spot (two for door 18),
// the place names shown on the way in and out, and the entry and exit step lists. Pure data;
// stage/doors.cpp walks the spots and runs the steps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "bridge/custom_texts.h"
#include "scripts/world_tables.h"
#include "stage/stage_state.h"

namespace lumaset::door_table {

using world_tables::Box;
using world_tables::ZoneInts;

// ---- spots -------------------------------------------------------------------------------------

// The two place tests of the player: an angled area (two corners and a width) or a box of
// half-sizes around a point. The host's last argument is always 0.
enum class SpotTest : std::uint8_t { area, point };

// The test decides how the other fields are read, so the same numbers mean another place under the
// other test. Build a spot with area or near below, which keep the tag and its fields in step.
struct Spot {
  SpotTest test;
  Point a;      // area: the first corner; point: the centre
  Point b;      // area: the second corner; point: the half-sizes
  float width;  // area only
};

// The corners are passed on as given, without sorting: door 1 runs from x 399.0 down to 394.3,
// door 2 from 222.0 up to 229.0.
constexpr Spot area(Point from, Point to, float width) { return {SpotTest::area, from, to, width}; }
// Half-sizes reach to both sides of the centre: door 3's entrance, at x -830.9 with 2.5, spans
// -833.4 to -828.4. The width of 0 is only a filler, since the point test does not read it.
constexpr Spot near(Point centre, Point halfSizes) { return {SpotTest::point, centre, halfSizes, 0.0f}; }

// ---- steps -------------------------------------------------------------------------------------

// One step of an entry or exit: an operation and its values, run by the door's step
// interpreter. Which fields an operation reads:
//   selectArea             number[0]: the interior, 0 outdoors
//   zoneSetting015C        zone, number[0] (the variant) and the eleven integers of ints
//   boxSetting022A/022B    box
//   setting0395            number[0] (the flag), at (the point) and value (the radius)
//   setting03AD            number[0]
//   prepareArea            at
//   setPosition            at: the player's new position
//   heading                value: the player's new heading
//   setting04F9            number[0], number[1]
//   setting04FA            number[0]
//   command03C8            nothing
//   placeInteriorActors    nothing: the five actors of interiorActors below, created
//   discardInteriorActors  nothing: the same five, discarded in the same order
enum class Op : std::uint8_t {
  // Being first, this is value 0, so a blank Step is a selectArea of interior 0. Keep that in mind
  // before walking step slots past a list's count.
  selectArea,
  zoneSetting015C,
  // Entry lists use this box operation and exit lists use 022B. Door 4, for example, passes row 25
  // to this one on the way in and to the other on the way out.
  boxSetting022A,
  boxSetting022B,
  setting0395,
  setting03AD,
  // Comes before setPosition in each list that has it, but the two points may differ: door 11
  // prepares y 1030.0 and then puts the player at y 1006.0.
  prepareArea,
  // The landing point has to lie outside the spot that the changed flag has just armed, or the
  // next pass would take the player straight back. Door 11's spot covers y 996.4 to 1003.4; its
  // entry lands at 1006.0 and its exit at 992.2, one on each side.
  setPosition,
  // The entries of doors 8 and 10 leave this out, so no step of theirs turns the player.
  heading,
  setting04F9,
  // Leads the exit list of each door but door 3, ahead of the return to interior 0.
  setting04FA,
  // In the lists that have it, this is the last step, after the player has been placed and turned.
  command03C8,
  // Runs after selectArea(17) and before the player is moved. The actors end up in the stage's
  // slots, which is where the discard step of a later exit finds them.
  placeInteriorActors,
  discardInteriorActors,
};

// One flat record serves each operation, so fields an operation does not read just keep their
// defaults. Nothing in the type ties op to its fields; the builder functions below do, and a step
// written by hand has to follow the table above.
struct Step {
  Op op;
  // Two places because setting04F9 reads both; the other operations that take a number read the
  // first and leave the second at 0.
  std::array<std::int32_t, 2> number{};
  Point at{};
  float value = 0.0f;
  Box box{};
  // Null except in a zoneSetting015C step, as is ints. The interpreter follows ints without a
  // test, so such a step must carry both.
  const char* zone = nullptr;
  // Points at the integers and does not copy them, so they need static storage, as the kStreet2
  // constants have.
  const ZoneInts* ints = nullptr;
};

constexpr Step selectArea(std::int32_t interior) { return {.op = Op::selectArea, .number = {interior, 0}}; }
// Pass a named constant for ints: the step keeps its address, and the address of a temporary would
// not be accepted in the constexpr door table.
constexpr Step zoneSetting015C(const char* zone, std::int32_t variant, const ZoneInts& ints) {
  return {.op = Op::zoneSetting015C, .number = {variant, 0}, .zone = zone, .ints = &ints};
}
constexpr Step boxSetting022A(Box box) { return {.op = Op::boxSetting022A, .box = box}; }
constexpr Step boxSetting022B(Box box) { return {.op = Op::boxSetting022B, .box = box}; }
// The flag travels as an integer in number[0] and is cast back to Flag when the step runs. The
// radius goes into value, the field that heading uses for its degrees.
constexpr Step setting0395(std::int32_t flag, Point at, float radius) {
  return {.op = Op::setting0395, .number = {flag, 0}, .at = at, .value = radius};
}
constexpr Step setting03AD(std::int32_t value) { return {.op = Op::setting03AD, .number = {value, 0}}; }
constexpr Step prepareArea(Point at) { return {.op = Op::prepareArea, .at = at}; }
constexpr Step setPosition(Point at) { return {.op = Op::setPosition, .at = at}; }
constexpr Step heading(float degrees) { return {.op = Op::heading, .value = degrees}; }
// Fills both numbers; the lists below give a different a from building to building but pass 0 for
// b throughout.
constexpr Step setting04F9(std::int32_t a, std::int32_t b) { return {.op = Op::setting04F9, .number = {a, b}}; }
constexpr Step setting04FA(std::int32_t value) { return {.op = Op::setting04FA, .number = {value, 0}}; }
constexpr Step command03C8() { return {.op = Op::command03C8}; }
constexpr Step placeInteriorActors() { return {.op = Op::placeInteriorActors}; }
constexpr Step discardInteriorActors() { return {.op = Op::discardInteriorActors}; }

// A box of the world setup's 0x022B list by its row, A1 to A26.
constexpr Box boxA(std::size_t row) { return world_tables::boxes022B[row - 1]; }

// The steps of one entry or exit, in order; the longest list has eleven.
inline constexpr std::size_t kMaxSteps = 12;

// Holds its steps by value in a fixed array, so the whole door table can be a compile-time
// constant without any allocation. The price is that a short list still takes up the room of
// twelve steps.
struct StepList {
  // Deliberately usable without naming the type: the bare braces in the door table convert to a
  // StepList through this constructor. The steps are copied because the array behind the braces
  // does not outlive the expression.
  constexpr StepList(std::initializer_list<Step> list) {
    for (const Step& step : list) steps[count++] = step;  // a list too long does not compile
  }
  constexpr const Step* begin() const { return steps.data(); }
  // Stops at count and not at the array's end. Door 3's entry has three steps, so this is data() +
  // 3; running the nine blanks behind them would select interior 0 nine times.
  constexpr const Step* end() const { return steps.data() + count; }

  // Slots from count on are blank steps, not markers, so nothing but count tells where a list
  // ends.
  std::array<Step, kMaxSteps> steps{};
  std::size_t count = 0;
};

// ---- doors -------------------------------------------------------------------------------------

// A title is a text key: the host's own place names, or the system's for keys with '!'.
// nullptr: no title at all.
struct Door {
  // Counts only while the player is outside. For the mall doors it equals the exit spot, and the
  // inside flag alone decides which of the two ways is taken.
  Spot entrance;
  // Tested after the door's entrance, in this order, and only while the player is inside. Both
  // exits of door 18 run the same exit steps, so they lead to the same place outdoors.
  std::array<Spot, 2> exits;
  // How many of the exits are real. The test loop stops here, so the kNoSpot filler of a door with
  // one exit is not sent to the host.
  std::size_t exitCount;
  const char* entryTitle;
  // Run between the fade out and the fade in, after the inside flag has already been set to 1.
  StepList entrySteps;
  const char* exitTitle;
  // Run with the flag already back at 0. Since any armed exit leads out, these steps may follow an
  // entry through another door, and should not count on this door's own entry steps having run.
  StepList exitSteps;
};

// The building of door 1 tunes the "STREET2" zone on the way in and back on the way out.
inline constexpr ZoneInts kStreet2In1{14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000};
// Goes with variant 0, as the digit in the name says. Its first value is 16, where the set for
// variant 1 has 14.
inline constexpr ZoneInts kStreet2In0{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000};
// Differs from kStreet2In1 only in the eleventh integer, which goes from 1000 inside to 20
// outdoors.
inline constexpr ZoneInts kStreet2Out1{14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20};
// Here too only the last integer changes against the way in, from 1000 to 10, so an edit to the
// other ten belongs in both sets.
inline constexpr ZoneInts kStreet2Out0{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10};

// The boxes of door 5 (the bank) and of doors 8 to 10 (the mansion), given by their values.
inline constexpr Box kBankBox{-918.5f, -355.0f, 5.0f, -898.0f, -328.0f, 16.0f};
// Shared by three doors and by both box operations, so changing it alters six step lists at once.
// The lower corner comes first: x -414 to -332, y -597 to -555, z 12 to 30.
inline constexpr Box kMansionBox{-414.0f, -597.0f, 12.0f, -332.0f, -555.0f, 30.0f};

// Value-initialised, so it is an area test with both corners at the origin and width 0. It only
// fills the second exit place and must stay beyond exitCount.
inline constexpr Spot kNoSpot{};

// clang-format off
inline constexpr Door doors[] = {
    /* door 1 */ {
        area({399.0f, -474.5f, 11.0f}, {394.3f, -470.8f, 14.5f}, 3.5f),
        {area({399.3f, -472.9f, 11.0f}, {394.8f, -469.3f, 14.5f}, 3.5f), kNoSpot}, 1,
        "POL_HQ",
        {selectArea(12), zoneSetting015C("STREET2", 1, kStreet2In1), zoneSetting015C("STREET2", 0, kStreet2In0),
         boxSetting022A(boxA(26)), boxSetting022A(boxA(9)), setting0395(1, {400.0f, -486.5f, 10.0f}, 5.0f),
         setting03AD(0), prepareArea({393.8f, -475.8f, 11.4f}), setPosition({393.8f, -475.8f, 11.4f}),
         heading(137.0f), setting04F9(5, 0)},
        "BEACH2",
        {setting04FA(0), selectArea(0), setting0395(0, {399.38f, -468.6f, 10.7f}, 1.0f), setting03AD(1),
         zoneSetting015C("STREET2", 1, kStreet2Out1), zoneSetting015C("STREET2", 0, kStreet2Out0),
         boxSetting022B(boxA(26)), boxSetting022B(boxA(9)), prepareArea({399.38f, -467.6f, 10.7f}),
         setPosition({399.38f, -468.6f, 10.7f}), heading(330.0f)}},
    /* door 2 */ {
        area({222.0f, -1274.0f, 11.0f}, {229.0f, -1280.7f, 14.0f}, 3.5f),
        {area({235.0f, -1274.0f, 11.0f}, {227.5f, -1280.7f, 16.0f}, 3.5f), kNoSpot}, 1,
        "HOTEL",
        {selectArea(1), setting03AD(0), prepareArea({225.0f, -1277.3f, 12.0f}),
         setPosition({225.0f, -1277.3f, 11.5f}), heading(80.0f), setting04F9(3, 0)},
        "BEACH1",
        {setting04FA(0), selectArea(0), setting0395(0, {233.5f, -1278.45f, 11.0f}, 1.0f), setting03AD(1),
         prepareArea({233.5f, -1278.45f, 11.0f}), setPosition({233.5f, -1278.45f, 11.0f}), heading(270.0f)}},
    /* door 3: between the ground and a roof of the same area */ {
        near({-830.9f, 1312.4f, 10.5f}, {2.5f, 2.5f, 2.5f}),
        {near({-811.7f, 1354.2f, 66.4f}, {2.5f, 2.5f, 2.5f}), kNoSpot}, 1,
        nullptr,
        {setPosition({-815.0f, 1353.9f, 65.4f}), heading(87.2f), command03C8()},
        nullptr,
        {setPosition({-829.6f, 1308.8f, 10.5f}), heading(200.0f), command03C8()}},
    /* door 4: the five interior actors */ {
        near({491.0f, -77.7f, 10.4f}, {1.5f, 1.5f, 3.0f}),
        {near({488.6f, -75.4f, 10.4f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "MALIBU",
        {selectArea(17), boxSetting022A(boxA(25)), setting0395(1, {491.0f, -77.7f, 10.4f}, 1.0f), setting03AD(0),
         placeInteriorActors(), prepareArea({484.2f, -72.5f, 9.5f}), setPosition({484.2f, -72.5f, 9.5f}),
         heading(60.0f), setting04F9(1, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {493.1f, -82.4f, 10.8f}, 1.0f), setting03AD(1),
         discardInteriorActors(), boxSetting022B(boxA(25)), prepareArea({493.1f, -82.4f, 10.8f}),
         setPosition({493.1f, -82.4f, 9.8f}), heading(220.0f)}},
    /* door 5 */ {
        near({-896.5f, -341.0f, 13.4f}, {1.4f, 1.4f, 3.0f}),
        {near({-900.0f, -340.9f, 13.4f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "BANKINT",
        {selectArea(3), boxSetting022A(kBankBox), setting03AD(0), prepareArea({-903.0f, -341.0f, 13.4f}),
         setPosition({-903.0f, -341.0f, 12.5f}), heading(90.0f), setting04F9(4, 0)},
        "HAVANA",
        {setting04FA(0), selectArea(0), setting0395(0, {-893.0f, -341.0f, 13.5f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(1)), prepareArea({-893.0f, -341.0f, 13.5f}), setPosition({-893.0f, -341.0f, 12.0f}),
         heading(270.0f), command03C8()}},
    /* door 6 */ {
        near({95.3f, -1468.3f, 9.5f}, {1.5f, 1.5f, 3.0f}),
        {near({92.23f, -1463.1f, 9.5f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "STRIP",
        {selectArea(5), setting03AD(0), prepareArea({91.2f, -1460.9f, 10.6f}), setPosition({91.2f, -1460.9f, 10.0f}),
         heading(40.0f), setting04F9(2, 0)},
        "BEACH1",
        {setting04FA(0), selectArea(0), setting0395(0, {97.7f, -1472.2f, 10.5f}, 1.0f), setting03AD(1),
         prepareArea({97.7f, -1472.2f, 10.5f}), setPosition({97.7f, -1472.2f, 9.7f}), heading(280.0f),
         command03C8()}},
    /* door 7 */ {
        near({-1170.0f, -609.0f, 11.0f}, {1.5f, 1.5f, 3.0f}),
        {near({-1170.0f, -606.5f, 11.0f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "UMBERTO",
        {selectArea(7), setting03AD(0), setting0395(0, {-1170.0f, -611.0f, 11.0f}, 1.0f),
         prepareArea({-1170.0f, -611.0f, 11.0f}), setPosition({-1170.0f, -611.5f, 11.0f}), heading(180.0f)},
        "HAVANA",
        {setting04FA(0), selectArea(0), setting0395(0, {-1170.0f, -605.0f, 11.0f}, 1.0f), setting03AD(1),
         prepareArea({-1170.0f, -605.0f, 11.0f}), setPosition({-1170.0f, -605.0f, 11.0f}), heading(0.0f),
         command03C8()}},
    /* door 8 */ {
        area({-382.0f, -558.5f, 18.537f}, {-375.0f, -554.5f, 24.537f}, 3.5f),
        {area({-382.0f, -554.5f, 18.537f}, {-375.0f, -550.5f, 24.537f}, 3.5f), kNoSpot}, 1,
        "TMANS",
        {selectArea(2), boxSetting022A(kMansionBox), setting03AD(0), prepareArea({-378.5f, -560.03f, 19.0f}),
         setPosition({-378.5f, -560.0f, 19.0f}), setting04F9(8, 0)},
        "STARI",
        {setting04FA(0), selectArea(0), setting0395(0, {-377.06f, -545.43f, 17.0f}, 1.0f), setting03AD(1),
         boxSetting022B(kMansionBox), prepareArea({-377.06f, -545.43f, 17.0f}),
         setPosition({-377.06f, -545.43f, 16.0f}), heading(345.0f)}},
    /* door 9 */ {
        area({-340.402f, -579.221f, 34.52f}, {-331.269f, -568.389f, 38.113f}, 3.5f),
        {near({-330.1f, -578.9f, 34.5f}, {2.0f, 2.0f, 3.0f}), kNoSpot}, 1,
        "TMANS",
        {selectArea(2), boxSetting022A(kMansionBox), setting03AD(0), prepareArea({-329.24f, -582.5f, 34.5f}),
         setPosition({-329.24f, -582.5f, 34.5f}), heading(270.0f), setting04F9(8, 0)},
        "STARI",
        {setting04FA(0), selectArea(0), setting0395(0, {-343.3f, -572.8f, 36.0f}, 1.0f), setting03AD(1),
         boxSetting022B(kMansionBox), prepareArea({-343.3f, -572.8f, 36.0f}),
         setPosition({-341.738f, -573.984f, 35.305f}), heading(90.0f)}},
    /* door 10 */ {
        near({-354.0f, -580.6f, 11.0f}, {1.5f, 1.5f, 3.0f}),
        {near({-346.3f, -578.8f, 10.6f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "TMANS",
        {selectArea(2), boxSetting022A(kMansionBox), setting03AD(0), prepareArea({-338.5f, -578.8f, 10.6f}),
         setPosition({-338.5f, -578.8f, 10.6f}), setting04F9(8, 0)},
        "STARI",
        {setting04FA(0), selectArea(0), setting0395(0, {-354.0f, -586.0f, 10.6f}, 1.0f), setting03AD(1),
         boxSetting022B(kMansionBox), prepareArea({-354.0f, -586.0f, 10.6f}), setPosition({-354.0f, -586.0f, 10.6f}),
         heading(180.0f)}},
    // Doors 11 to 17 lead into the mall, each through one spot both ways.
    /* door 11 */ {
        near({448.8f, 999.9f, 18.4f}, {3.5f, 3.5f, 3.0f}),
        {near({448.8f, 999.9f, 18.4f}, {3.5f, 3.5f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({448.3f, 1030.0f, 18.0f}),
         setPosition({448.3f, 1006.0f, 18.0f}), heading(0.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {449.7f, 992.2f, 17.0f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({449.7f, 992.2f, 17.0f}), setPosition({449.7f, 992.2f, 17.0f}),
         heading(180.0f)}},
    /* door 12 */ {
        near({380.1f, 999.0f, 19.4f}, {3.5f, 3.5f, 3.0f}),
        {near({380.1f, 999.0f, 19.4f}, {3.5f, 3.5f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({380.0f, 1026.4f, 18.2f}),
         setPosition({380.0f, 1006.4f, 18.2f}), heading(0.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {379.3f, 991.4f, 17.2f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({379.3f, 991.4f, 17.2f}), setPosition({379.3f, 991.4f, 17.0f}),
         heading(180.0f)}},
    /* door 13 */ {
        near({353.3f, 1124.5f, 19.4f}, {3.2f, 3.2f, 3.0f}),
        {near({353.3f, 1124.5f, 19.4f}, {3.2f, 3.2f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({390.0f, 1124.4f, 17.5f}),
         setPosition({363.0f, 1124.4f, 17.5f}), heading(270.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {344.5f, 1123.5f, 17.0f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({344.5f, 1123.5f, 17.0f}), setPosition({344.5f, 1123.5f, 17.0f}),
         heading(90.0f)}},
    /* door 14 */ {
        near({367.8f, 1210.3f, 26.0f}, {2.7f, 2.7f, 3.0f}),
        {near({367.8f, 1210.3f, 26.0f}, {2.7f, 2.7f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({395.0f, 1212.0f, 24.4f}),
         setPosition({372.0f, 1210.0f, 24.4f}), heading(270.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {366.0f, 1210.0f, 24.0f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({343.0f, 1210.0f, 24.0f}), setPosition({364.0f, 1210.0f, 24.0f}),
         heading(90.0f)}},
    /* door 15 */ {
        near({380.6f, 1253.5f, 17.5f}, {3.5f, 3.5f, 3.0f}),
        {near({380.6f, 1253.5f, 17.5f}, {3.5f, 3.5f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({385.0f, 1230.7f, 18.0f}),
         setPosition({380.0f, 1246.7f, 18.0f}), heading(180.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {378.0f, 1263.6f, 16.5f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({378.0f, 1263.6f, 16.5f}), setPosition({378.0f, 1263.6f, 16.5f}),
         heading(0.0f)}},
    /* door 16 */ {
        near({448.0f, 1253.0f, 19.2f}, {3.0f, 3.0f, 3.0f}),
        {near({448.0f, 1253.0f, 19.2f}, {3.0f, 3.0f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({448.5f, 1230.0f, 18.0f}),
         setPosition({448.5f, 1245.0f, 18.0f}), heading(180.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {449.0f, 1263.0f, 16.5f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({449.0f, 1263.0f, 16.5f}), setPosition({449.0f, 1263.0f, 16.5f}),
         heading(0.0f)}},
    /* door 17 */ {
        near({474.5f, 1124.0f, 19.3f}, {3.5f, 3.5f, 3.0f}),
        {near({474.5f, 1124.0f, 19.3f}, {3.5f, 3.5f, 3.0f}), kNoSpot}, 1,
        "MALL1",
        {selectArea(4), boxSetting022A(boxA(13)), setting03AD(0), prepareArea({444.4f, 1123.7f, 17.0f}),
         setPosition({467.4f, 1123.7f, 17.0f}), heading(90.0f), setting04F9(6, 0)},
        "BEACH3",
        {setting04FA(0), selectArea(0), setting0395(0, {482.0f, 1124.5f, 15.3f}, 1.0f), setting03AD(1),
         boxSetting022B(boxA(13)), prepareArea({482.0f, 1124.5f, 15.3f}), setPosition({482.0f, 1124.5f, 15.3f}),
         heading(0.0f)}},
    /* door 18: two exit spots */ {
        near({-893.97f, 1054.52f, 15.67f}, {1.5f, 1.5f, 1.5f}),
        {near({-901.6f, 1061.25f, 11.09f}, {3.5f, 3.5f, 3.0f}), near({-947.94f, 1083.76f, 11.09f}, {3.5f, 3.5f, 3.0f})},
        2,
        "!CONCER",
        {selectArea(8), setting03AD(0), setting0395(0, {-928.915f, 1056.264f, 12.28f}, 1.0f),
         prepareArea({-928.915f, 1056.264f, 12.28f}), setPosition({-924.115f, 1054.524f, 12.28f}), heading(180.0f),
         setting04F9(12, 0)},
        "DTOWN",
        {setting04FA(0), selectArea(0), setting0395(0, {-890.85f, 1055.11f, 15.67f}, 1.0f), setting03AD(1),
         prepareArea({-890.85f, 1055.11f, 15.67f}), setPosition({-890.85f, 1055.11f, 15.67f}), heading(0.0f),
         command03C8()}},
    /* door 19 */ {
        near({26.5f, -1328.47f, 13.0f}, {1.5f, 1.5f, 1.5f}),
        {near({26.73f, -1329.8f, 13.0f}, {1.5f, 1.5f, 1.5f}), kNoSpot}, 1,
        "SCARF",
        {selectArea(11), setting03AD(0), prepareArea({27.19f, -1327.0f, 12.0f}), setPosition({27.19f, -1327.0f, 12.0f}),
         heading(23.0f), setting04F9(3, 0)},
        "BEACH1",
        {setting04FA(0), selectArea(0), setting0395(0, {27.33f, -1331.1f, 11.8f}, 1.0f), setting03AD(1),
         prepareArea({27.33f, -1331.1f, 11.8f}), setPosition({27.33f, -1331.1f, 11.8f}), heading(160.0f),
         command03C8()}},
    /* door 20 */ {
        near({-597.46f, 652.02f, 11.26f}, {1.0f, 1.0f, 1.0f}),
        {near({-597.26f, 650.8f, 11.68f}, {1.0f, 1.0f, 1.0f}), kNoSpot}, 1,
        "!BAR",
        {selectArea(11), setting03AD(0), prepareArea({-596.92f, 648.11f, 11.68f}),
         setting0395(1, {-596.92f, 648.11f, 11.68f}, 1.0f), setPosition({-596.92f, 648.11f, 11.68f}), heading(0.0f),
         setting04F9(15, 0)},
        "DTOWN",
        {setting04FA(0), selectArea(0), setting0395(0, {-597.7f, 654.54f, 11.07f}, 1.0f), setting03AD(1),
         prepareArea({-597.7f, 654.54f, 11.07f}), setPosition({-597.7f, 654.54f, 11.07f}), heading(0.0f),
         command03C8()}},
    /* door 21 */ {
        near({-667.85f, 1211.9f, 11.0f}, {1.5f, 1.5f, 3.0f}),
        {near({-667.85f, 1217.8f, 11.0f}, {1.5f, 1.5f, 3.0f}), kNoSpot}, 1,
        "RANGE",
        {selectArea(10), setting03AD(0), prepareArea({-667.8f, 1221.0f, 11.0f}), setPosition({-667.8f, 1221.0f, 10.3f}),
         heading(0.0f), setting04F9(7, 0)},
        "DTOWN",
        {setting04FA(0), selectArea(0), setting0395(0, {-667.8f, 1210.0f, 11.0f}, 1.0f), setting03AD(1),
         prepareArea({-667.8f, 1210.0f, 11.0f}), setPosition({-667.8f, 1210.0f, 10.3f}), heading(140.0f),
         command03C8()}},
    /* door 22 */ {
        near({-962.73f, 146.11f, 9.4f}, {1.5f, 1.5f, 3.0f}),
        {near({-962.57f, 146.97f, 9.4f}, {1.5f, 1.5f, 1.5f}), kNoSpot}, 1,
        "!AUNTI",
        {selectArea(12), setting03AD(0), prepareArea({-962.72f, 149.11f, 9.4f}), setPosition({-962.72f, 149.11f, 9.4f}),
         heading(0.0f), setting04F9(13, 0)},
        "HAITI",
        {setting04FA(0), selectArea(0), setting0395(0, {-962.6f, 143.28f, 11.0f}, 1.0f), setting03AD(1),
         prepareArea({-962.6f, 143.28f, 9.24f}), setPosition({-962.6f, 143.28f, 9.24f}), heading(0.0f),
         command03C8()}},
};
// clang-format on

inline constexpr std::size_t kDoorCount = 22;
// The loops run to kDoorCount, so a new row needs this count raised as well. The door runner also
// asserts that the stage's spoken lines cover the same number.
static_assert(std::size(doors) == kDoorCount);

// The five actors door 4's building holds, placed in this order each time the player enters by
// door 4. Each stands turned to 310 and plays action 32 for good (999999 ms).
struct InteriorActor {
  // The model number, passed to create together with the actor type and the position.
  std::int32_t model;
  Point at;
};
// Entry i fills slot i of the stage's actor slots. The positions form an even row, each 0.8 lower
// in x and about 1.25 higher in y than the one before.
inline constexpr InteriorActor interiorActors[] = {
    {6, {474.0f, -72.14f, 9.5f}},
    {61, {473.2f, -70.9f, 9.5f}},
    {93, {472.4f, -69.65f, 9.5f}},
    {4, {471.6f, -68.4f, 9.5f}},
    {1, {470.8f, -67.15f, 9.5f}},
};
// The placing loop runs to the stage's slot count and indexes this table with it, so a shorter
// table would be read past its end and a longer one would leave actors out.
static_assert(std::size(interiorActors) == kInteriorActorCount);
inline constexpr float kInteriorActorHeading = 310.0f;
inline constexpr std::int32_t kInteriorActorSetting0243 = 11;
inline constexpr std::int32_t kInteriorActorAction = 32;
// Passed as a finite time: 999999 ms is just short of 16 minutes 40 seconds.
inline constexpr std::int32_t kInteriorActorActionMs = 999999;

namespace checks {

// Adds one entrance and the real exits of each door: 21 doors give 2 each and door 18 gives 3, so
// 42 + 3 = 45.
constexpr std::size_t spotTests() {
  std::size_t n = 0;
  for (const Door& door : doors) n += 1 + door.exitCount;
  return n;
}
static_assert(spotTests() == 45, "22 entrances and 23 exits, door 18 having two");

// Checks both directions: door 18 must have two exits, and no other door may. A count of 3
// elsewhere would pass here but push the sum above past 45, so the two checks together fix each
// door's count exactly.
constexpr bool onlyDoor18HasTwoExits() {
  // The index starts at 0 and door numbers at 1, so door 18 is the row at index 17.
  for (std::size_t d = 0; d < kDoorCount; ++d)
    if ((doors[d].exitCount == 2) != (d + 1 == 18) || doors[d].exitCount == 0) return false;
  return true;
}
static_assert(onlyDoor18HasTwoExits());

// Counts steps, not doors, over all entry lists and all exit lists separately. A step written
// twice in one list therefore counts twice and makes the comparison fail.
constexpr bool countsSteps(Op op, std::size_t entries, std::size_t exits) {
  std::size_t in = 0, out = 0;
  for (const Door& door : doors) {
    // Iterating through begin and end keeps blank slots out of the count; otherwise each of them
    // would be taken for a selectArea.
    for (const Step& step : door.entrySteps) in += step.op == op ? 1 : 0;
    for (const Step& step : door.exitSteps) out += step.op == op ? 1 : 0;
  }
  return in == entries && out == exits;
}
// The totals show one placing and one discarding step in the whole table, but not in which row
// they stand. Moving them to another door means keeping the pair together by hand.
static_assert(countsSteps(Op::placeInteriorActors, 1, 0) && countsSteps(Op::discardInteriorActors, 0, 1),
              "door 4 alone places its actors on the way in and discards them on the way out");
// That is 22 doors less door 3, whose two lists only move and turn the player within the same
// area.
static_assert(countsSteps(Op::selectArea, 21, 21), "every door but door 3 changes the interior both ways");

// A title with '!' is one of the system's own texts; the others are the host's place names.
constexpr bool knownTitle(const char* title) {
  // The order matters: null is ruled out before the first character is read, and the text table is
  // asked only for '!' keys, where row 0 means not found. \"!BAR\" needs a row, while \"BEACH1\"
  // passes unchecked, so a misspelt host key still compiles.
  return title == nullptr || title[0] != '!' || custom_text_keys::rowFor(title) != 0;
}
// Covers both titles of each door, so removing a system text that a door still uses stops the
// build here.
constexpr bool titlesAreKnown() {
  for (const Door& door : doors)
    if (!knownTitle(door.entryTitle) || !knownTitle(door.exitTitle)) return false;
  return true;
}
static_assert(titlesAreKnown());

// Every exit but door 3's selects the outdoors again.
constexpr bool exitsSelectOutdoors() {
  // A list without any selectArea passes, which is how door 3 gets through. That the other exits
  // do have the step is proved by the count of 21 above.
  for (const Door& door : doors)
    for (const Step& step : door.exitSteps)
      if (step.op == Op::selectArea && step.number[0] != 0) return false;
  return true;
}
static_assert(exitsSelectOutdoors());

}  // namespace checks

}  // namespace lumaset::door_table
