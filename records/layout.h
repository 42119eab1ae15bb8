#pragma once
// How a picture of the stage is laid out, for the SVG map and the page alike: what the frame
// opens on, where the labels go, and the door spots with their numbers and place titles.
//
// Label placement is one small loop over the candidate table below. The SVG map runs it here;
// the page carries the table in its data and runs the same loop in the browser each time the
// view or the time changes, measuring its texts there.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "substitute/world_model.h"

namespace records {

using substitute::Path;
using substitute::Vec3;

// An entity as the trace names its handle, "actor 3" or "car 1", and as the stage names it.
std::string entityId(std::string_view kind, std::int32_t handle);
inline constexpr std::string_view kPlayerId = "player";
// A label: "group 1 ped 1 (#5)", the stage's name and the world's handle, or "actor #7" for what
// stands in no stage slot. The page builds its labels by the same rule.
std::string entityLabel(std::string_view kind, std::int32_t handle, std::string_view name);
inline constexpr const char* kPlayerName = "the player";

// Text made safe inside markup: <, >, & and " as entities.
std::string escapedMarkup(const std::string& text);

// ---- framing --------------------------------------------------------------------------------

// A rectangle of the world (units) or of a picture (pixels).
struct Extent {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
};

// Whether a thing sets the frame the picture opens on: the player always; an actor that moved or
// stood in a stage slot (`named`); a car in a stage slot. A car that never left its parking place
// far away, a menu's preview and what stands in a building nobody visited do not.
bool setsFrame(Path::Kind kind, bool named, bool moved);

// Gathers the points that set the frame and gives the frame: their box with a margin, never
// smaller than kSmallestFrame units across, square when asked (the SVG map's plot is square).
class FrameBuilder {
 public:
  void take(Vec3 point);
  void take(const std::vector<Vec3>& points);
  bool empty() const { return empty_; }
  Extent frame(bool square) const;

 private:
  Extent box_{};
  bool empty_ = true;
};
inline constexpr double kSmallestFrame = 30;  // world units
inline constexpr double kFrameMargin = 0.12;  // of the frame's size, on each side

// ---- labels ---------------------------------------------------------------------------------

inline constexpr double kLabelFontPx = 12;
inline constexpr double kLabelCharPx = 7;   // an estimate where texts cannot be measured
inline constexpr double kLabelLinePx = 14;  // a label's height, and the step between rings

// Where a label may stand, tried in order: its text's start (or end) at (dx, dy) from the mark,
// dy to the baseline. Each ring moves every candidate one line further up or down; a label that
// finds no free place in kLabelRings rings is not drawn (its name stays in the mark's title).
struct LabelCandidate {
  double dx, dy;
  bool anchoredAtEnd;
};
inline constexpr LabelCandidate kLabelCandidates[] = {
    {10, -8, false},   // above right
    {10, 16, false},   // below right
    {-10, -8, true},   // above left
    {-10, 16, true},   // below left
};
inline constexpr int kLabelRings = 8;
// A mark's own box, kept clear of labels: half its side.
inline constexpr double kMarkHalfPx = 8;

struct PlacedLabel {
  double x, baseline;  // where the text is drawn, anchored as its candidate says
  bool anchoredAtEnd;
  bool displaced;      // away from its mark: drawn with a leader line
};

// Places labels one by one so that none covers another or a mark, and none leaves the view.
class LabelPlacer {
 public:
  explicit LabelPlacer(Extent view) : view_(view) {}
  void keepClear(double x, double y);  // a mark at (x, y)
  // A label `widthPx` wide for the mark at (x, y); nothing when no candidate is free.
  std::optional<PlacedLabel> place(double x, double y, double widthPx);

 private:
  struct Box {
    double left, top, right, bottom;
  };
  bool free(const Box& box) const;
  Extent view_;
  std::vector<Box> taken_;
};

// ---- door spots -----------------------------------------------------------------------------

// A spot of a door, from the stage's door table: its box in the world and its words, "door 4:
// MALIBU" for an entrance with the title shown on the way in, "door 4 exit: BEACH3" for an exit.
struct DoorSpot {
  int door;  // from 1
  bool exit;
  Vec3 centre;
  Vec3 halfSize;  // an angled area is drawn as the box of its corners
  std::string label;
  std::string words;  // how the timeline writes the spot's test: its point, or the area's first corner
};
const std::vector<DoorSpot>& doorSpots();
// A point as the timeline writes a command's arguments: "491, -77.7, 10.4".
std::string pointWords(Vec3 point);
// Whether a spot the scripts tested is one of the doors' (the others are the stage marker's).
bool isDoorSpot(Vec3 centre);

}  // namespace records
