/*
 * Works out the geometry and wording that a picture of the stage needs, and draws nothing itself.
 * World points gathered by FrameBuilder become the opening frame; LabelPlacer then works in
 * pixels, remembering each box it has handed out so that later labels avoid it. Because placed
 * labels never move, the marks have to be registered before the first label is placed. The door
 * spots are derived once from the door table and then shared by the callers.
 */
#include "records/layout.h"

#include <algorithm>
#include <cmath>

#include "bridge/custom_texts.h"
#include "records/record.h"
#include "scenes/scene.h"
#include "stage/door_table.h"

namespace records {

using scenes::concat;
using scenes::formatNumber;

std::string entityId(std::string_view kind, std::int32_t handle) { return concat({kind, " ", std::to_string(handle)}); }

std::string entityLabel(std::string_view kind, std::int32_t handle, std::string_view name) {
  const std::string number = std::to_string(handle);
  return name.empty() ? concat({kind, " #", number}) : concat({name, " (#", number, ")"});
}

// One pass over the input, so the & of an entity just written is not escaped again: "<" gives
// "&lt;", not "&amp;lt;". Single quotes pass through, so an attribute holding this text needs
// double quotes.
std::string escapedMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool setsFrame(Path::Kind kind, bool named, bool moved) {
  switch (kind) {
    case Path::Kind::player: return true;
    case Path::Kind::actor: return named || moved;
    case Path::Kind::car: return named;
  }
  return false;
}

void FrameBuilder::take(Vec3 point) {
  const double x = point.x, y = point.y;
  // The first point replaces the box; merging it with the initial zeros would stretch every frame
  // to the world's origin.
  if (empty_) {
    box_ = {x, y, x, y};
    empty_ = false;
    return;
  }
  box_ = {std::min(box_.minX, x), std::min(box_.minY, y), std::max(box_.maxX, x), std::max(box_.maxY, y)};
}

void FrameBuilder::take(const std::vector<Vec3>& points) {
  for (const Vec3& point : points) take(point);
}

// The minimum size comes first, then the squaring, then the margin. A lone point at (100, 50)
// gives 30 by 30, widened by 1.24 to 37.2, so x runs from 81.4 to 118.6. With no points the same
// frame stands around the origin.
Extent FrameBuilder::frame(bool square) const {
  const Extent box = empty_ ? Extent{} : box_;
  double width = std::max(box.width(), kSmallestFrame), height = std::max(box.height(), kSmallestFrame);
  if (square) width = height = std::max(width, height);
  width *= 1 + 2 * kFrameMargin;
  height *= 1 + 2 * kFrameMargin;
  const double midX = (box.minX + box.maxX) / 2, midY = (box.minY + box.maxY) / 2;
  return {midX - width / 2, midY - height / 2, midX + width / 2, midY + height / 2};
}

void LabelPlacer::keepClear(double x, double y) {
  taken_.push_back({x - kMarkHalfPx, y - kMarkHalfPx, x + kMarkHalfPx, y + kMarkHalfPx});
}

bool LabelPlacer::free(const Box& box) const {
  if (box.left < view_.minX || box.top < view_.minY || box.right > view_.maxX || box.bottom > view_.maxY) return false;
  // Strict comparisons let boxes share an edge without counting as overlapping.
  return std::none_of(taken_.begin(), taken_.end(), [&](const Box& other) {
    return box.left < other.right && other.left < box.right && box.top < other.bottom && other.top < box.bottom;
  });
}

// The view's edge pulls a candidate in rather than losing it: a mark by the edge still gets its
// label beside it, on the side that fits.
std::optional<PlacedLabel> LabelPlacer::place(double x, double y, double widthPx) {
  for (int ring = 0; ring < kLabelRings; ++ring)
    for (const LabelCandidate& candidate : kLabelCandidates) {
      // Rings move away from the mark: for dy -8, ring 1 puts the baseline at y - 22; for dy 16,
      // at y + 30.
      const double step = candidate.dy < 0 ? -kLabelLinePx : kLabelLinePx;
      double left = candidate.anchoredAtEnd ? x + candidate.dx - widthPx : x + candidate.dx;
      double baseline = y + candidate.dy + ring * step;
      // A label wider than the view starts at its left edge and is then refused by free().
      left = std::clamp(left, view_.minX, std::max(view_.minX, view_.maxX - widthPx));
      // Keeps the whole 14-pixel box inside, 12 above the baseline and 2 below; the view must be
      // at least that high for the bounds to be in order.
      baseline = std::clamp(baseline, view_.minY + kLabelLinePx - 2, view_.maxY - 2);
      const Box box{left, baseline - kLabelLinePx + 2, left + widthPx, baseline + 2};
      if (!free(box)) continue;
      taken_.push_back(box);
      return PlacedLabel{candidate.anchoredAtEnd ? left + widthPx : left, baseline, candidate.anchoredAtEnd, ring > 0};
    }
  return std::nullopt;
}

namespace {

namespace doors = lumaset::door_table;

// A title as the player reads it: the system's own text for a key with '!', else the host's
// place name, known here only by its key.
std::string titleOf(const char* key) {
  if (key[0] != '!') return key;
  return renderText(lumaset::customTexts[lumaset::custom_text_keys::rowFor(key)].text, std::nullopt);
}

DoorSpot spotOf(const doors::Spot& spot, int door, bool exit, const char* title) {
  DoorSpot out{door, exit, {}, {}, concat({"door ", std::to_string(door), exit ? " exit" : ""}), pointWords({spot.a.x, spot.a.y, spot.a.z})};
  if (title != nullptr) out.label = concat({out.label, ": ", titleOf(title)});
  // A point test stores its centre in a and its half-size in b; otherwise a and b are corners in
  // either order, so x of 10 and 4 give centre 7 and half-size 3.
  if (spot.test == doors::SpotTest::point) {
    out.centre = {spot.a.x, spot.a.y, spot.a.z};
    out.halfSize = {spot.b.x, spot.b.y, spot.b.z};
  } else {
    out.centre = {(spot.a.x + spot.b.x) / 2, (spot.a.y + spot.b.y) / 2, (spot.a.z + spot.b.z) / 2};
    out.halfSize = {std::fabs(spot.a.x - spot.b.x) / 2, std::fabs(spot.a.y - spot.b.y) / 2, std::fabs(spot.a.z - spot.b.z) / 2};
  }
  return out;
}

std::vector<DoorSpot> allDoorSpots() {
  std::vector<DoorSpot> spots;
  int number = 0;
  for (const doors::Door& door : doors::doors) {
    // Numbers follow the table's order, and a door's exits share its number, so reordering the
    // table renumbers the labels.
    ++number;
    spots.push_back(spotOf(door.entrance, number, false, door.entryTitle));
    for (std::size_t i = 0; i < door.exitCount; ++i) spots.push_back(spotOf(door.exits[i], number, true, door.exitTitle));
  }
  return spots;
}

}  // namespace

const std::vector<DoorSpot>& doorSpots() {
  // Built once and kept for the process's life, with nothing to run at exit.
  static const std::vector<DoorSpot>& spots = *new std::vector<DoorSpot>(allDoorSpots());
  return spots;
}

std::string pointWords(Vec3 point) {
  return concat({formatNumber(point.x), ", ", formatNumber(point.y), ", ", formatNumber(point.z)});
}

// Height is ignored, so a point above or below a door's centre still matches.
bool isDoorSpot(Vec3 centre) {
  const auto& spots = doorSpots();
  return std::any_of(spots.begin(), spots.end(), [&](const DoorSpot& spot) {
    return std::fabs(spot.centre.x - centre.x) < 0.01f && std::fabs(spot.centre.y - centre.y) < 0.01f;
  });
}

}  // namespace records
