// How the map and the page lay a picture out (records/layout.h): what sets the frame, where the
// labels go when marks crowd, and the door spots' numbers and titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/layout.h"

namespace {

using records::Extent;
using records::LabelPlacer;
using records::PlacedLabel;

struct Box {
  double left, top, right, bottom;
};

Box boxOf(const PlacedLabel& label, double width) {
  const double left = label.anchoredAtEnd ? label.x - width : label.x;
  return {left, label.baseline - records::kLabelLinePx + 2, left + width, label.baseline + 2};
}

bool overlap(const Box& a, const Box& b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

// Marks crowded into a corner, as a group's peds stand on one spot by the picture's edge: every
// label placed stays inside the view and covers neither another label nor any mark; those that
// find no room are left out rather than drawn over another.
TEST(MapLayout, CrowdedLabelsNeitherOverlapNorLeaveTheView) {
  const Extent view{0, 0, 300, 200};
  struct Mark {
    double x, y;
  };
  std::vector<Mark> marks;
  for (int i = 0; i < 30; ++i) marks.push_back({295.0 - (i % 3), 5.0 + (i % 2)});
  marks.push_back({150, 100});
  LabelPlacer placer(view);
  for (const Mark& mark : marks) placer.keepClear(mark.x, mark.y);
  std::vector<Box> placed;
  const double width = 13 * records::kLabelCharPx;  // "group 1 ped 1"
  for (const Mark& mark : marks) {
    const auto label = placer.place(mark.x, mark.y, width);
    if (!label) continue;
    const Box box = boxOf(*label, width);
    EXPECT_GE(box.left, view.minX);
    EXPECT_GE(box.top, view.minY);
    EXPECT_LE(box.right, view.maxX);
    EXPECT_LE(box.bottom, view.maxY);
    for (const Box& other : placed) EXPECT_FALSE(overlap(box, other));
    for (const Mark& other : marks) {
      const double h = records::kMarkHalfPx;
      EXPECT_FALSE(overlap(box, {other.x - h, other.y - h, other.x + h, other.y + h}));
    }
    placed.push_back(box);
  }
  EXPECT_GE(placed.size(), 6u);  // the rings find a column of rows beside the corner
  EXPECT_LT(placed.size(), marks.size());
}

// With room to spare, a label stands right beside its mark, with no leader line.
TEST(MapLayout, ALabelWithRoomStandsBesideItsMark) {
  LabelPlacer placer({0, 0, 400, 400});
  placer.keepClear(200, 200);
  const auto label = placer.place(200, 200, 70);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->x, 200 + records::kLabelCandidates[0].dx);
  EXPECT_EQ(label->baseline, 200 + records::kLabelCandidates[0].dy);
  EXPECT_FALSE(label->displaced);
}

// Once the four places beside a mark are taken, the next label is moved out by a ring, a line
// further up, and is marked displaced, so that a leader line ties it to its mark.
TEST(MapLayout, ALabelMovedOutByARingHasALeaderLine) {
  LabelPlacer placer({0, 0, 400, 400});
  placer.keepClear(200, 200);
  for (const records::LabelCandidate& candidate : records::kLabelCandidates) {
    const auto beside = placer.place(200, 200, 70);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->baseline, 200 + candidate.dy);
    EXPECT_FALSE(beside->displaced);
  }
  const auto moved = placer.place(200, 200, 70);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->baseline, 200 + records::kLabelCandidates[0].dy - records::kLabelLinePx);
  EXPECT_TRUE(moved->displaced);
}

// The frame opens on what the scene uses; a car that stands in no slot does not set it.
TEST(MapLayout, WhatSetsTheFrame) {
  using Kind = records::Path::Kind;
  struct Case {
    Kind kind;
    bool named, moved, sets;
  };
  const Case cases[] = {
      {Kind::player, false, false, true}, {Kind::actor, true, false, true}, {Kind::actor, false, true, true},
      {Kind::actor, false, false, false}, {Kind::car, true, false, true},   {Kind::car, false, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(records::setsFrame(c.kind, c.named, c.moved), c.sets) << int(c.kind) << c.named << c.moved;
}

TEST(MapLayout, TheFrameHasItsMarginAndItsSmallestSize) {
  records::FrameBuilder frame;
  frame.take({0, 0, 0});
  frame.take({100, 10, 0});
  const Extent wide = frame.frame(false);
  EXPECT_DOUBLE_EQ(wide.width(), 100 * (1 + 2 * records::kFrameMargin));
  EXPECT_DOUBLE_EQ(wide.height(), records::kSmallestFrame * (1 + 2 * records::kFrameMargin));
  EXPECT_DOUBLE_EQ((wide.minX + wide.maxX) / 2, 50);
  const Extent square = frame.frame(true);
  EXPECT_DOUBLE_EQ(square.width(), square.height());
  EXPECT_DOUBLE_EQ(square.width(), wide.width());
}

// 22 entrances and 23 exits, each numbered by its door and titled as the player reads the place.
TEST(MapLayout, DoorSpotsCarryTheirNumbersAndTitles) {
  const auto& spots = records::doorSpots();
  ASSERT_EQ(spots.size(), 45u);
  auto labelOf = [&](int door, bool exit) {
    for (const records::DoorSpot& spot : spots)
      if (spot.door == door && spot.exit == exit) return spot.label;
    return std::string("(none)");
  };
  EXPECT_EQ(labelOf(4, false), "door 4: MALIBU");
  EXPECT_EQ(labelOf(4, true), "door 4 exit: BEACH3");
  EXPECT_EQ(labelOf(3, false), "door 3");  // no title either way
  EXPECT_EQ(labelOf(18, false), "door 18: Concert Hall");  // the system's own text
  for (const records::DoorSpot& spot : spots)
    if (spot.door == 4 && !spot.exit) {
      EXPECT_EQ(spot.centre.x, 491.0f);  // a box around its point
    }
  EXPECT_TRUE(records::isDoorSpot({491.0f, -77.7f, 10.4f}));
  EXPECT_FALSE(records::isDoorSpot({2.47f, 962.943f, 9.973f}));  // the stage marker's
}

}  // namespace
