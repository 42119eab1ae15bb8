// The map of a run: a top-down SVG picture of the stage area. North (+y) is up. The area fits
// the paths of the player and of the actors and cars still in the world, and the markers, with a
// margin; what is gone and the spots the scripts tested the player against are drawn where they
// fall inside it. The root element
// carries the mapping from world to picture (data-origin-x, data-origin-y, data-scale: a world
// point (x, y) is drawn at (origin-x + x * scale, origin-y - y * scale)), so a reader of the
// picture can find a world point in it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/record.h"

namespace records {
namespace {

constexpr double kPlotPx = 760;    // the square the area is drawn in
constexpr double kBorderPx = 20;   // around the plot
constexpr double kLegendPx = 240;  // the legend's column, right of the plot
constexpr double kMinExtent = 30;  // world units: the smallest area drawn
constexpr double kMarginShare = 0.12;

// The colours of the kinds, for the marks, their paths and the legend.
struct Style {
  const char* name;
  const char* colour;
};
constexpr Style kPlayerStyle{"player", "#1f5fd1"};
constexpr Style kActorStyle{"actor", "#1e9e3a"};
constexpr Style kCarStyle{"car", "#d62020"};
constexpr Style kMarkerStyle{"marker", "#e040c0"};
constexpr Style kSpotStyle{"tested spot", "#f08c00"};

struct Area {
  double minX, minY, maxX, maxY;
  double scale;  // pixels per world unit
  double px(double x) const { return kBorderPx + (x - minX) * scale; }
  double py(double y) const { return kBorderPx + (maxY - y) * scale; }
  bool contains(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

Area areaOf(const std::vector<Path>& paths, const std::vector<MarkerState>& markers) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  auto take = [&](Vec3 p) {
    minX = std::min(minX, double(p.x));
    maxX = std::max(maxX, double(p.x));
    minY = std::min(minY, double(p.y));
    maxY = std::max(maxY, double(p.y));
  };
  for (const Path& path : paths)
    if (path.live || path.kind == Path::Kind::player)
      for (const Vec3& point : path.points) take(point);
  for (const MarkerState& marker : markers) take(marker.position);
  if (minX > maxX) minX = maxX = minY = maxY = 0;
  // A square around the middle, so that a unit is as long across as up.
  const double extent = std::max({maxX - minX, maxY - minY, kMinExtent}) * (1 + 2 * kMarginShare);
  const double midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
  return {midX - extent / 2, midY - extent / 2, midX + extent / 2, midY + extent / 2, kPlotPx / extent};
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(value) < 0.005 ? 0.0 : value);
  return text;
}

std::string escaped(const std::string& text) {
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

const Style& styleOf(Path::Kind kind) {
  switch (kind) {
    case Path::Kind::player: return kPlayerStyle;
    case Path::Kind::actor: return kActorStyle;
    case Path::Kind::car: return kCarStyle;
  }
  return kPlayerStyle;
}

std::string defaultLabel(const Path& path) {
  switch (path.kind) {
    case Path::Kind::player: return "player";
    case Path::Kind::actor: return concat({"actor #", std::to_string(path.handle)});
    case Path::Kind::car: return concat({"car #", std::to_string(path.handle)});
  }
  return {};
}

// Keeps labels apart: a label that would cover one already placed moves down a line until it
// covers none.
class LabelPlacer {
 public:
  // The baseline for a label of `length` characters wanted at (x, y), anchored at its start or
  // its end.
  double place(double x, double y, std::size_t length, bool anchoredAtEnd) {
    const double width = 7.0 * double(length), left = anchoredAtEnd ? x - width : x;
    for (int tries = 0; tries < 12 && covers(left, y, width); ++tries) y += kLine;
    boxes_.push_back({left, y, width});
    return y;
  }

 private:
  static constexpr double kLine = 14;
  struct Box {
    double left, baseline, width;
  };
  bool covers(double left, double baseline, double width) const {
    for (const Box& box : boxes_)
      if (left < box.left + box.width && box.left < left + width && std::fabs(baseline - box.baseline) < kLine) return true;
    return false;
  }
  std::vector<Box> boxes_;
};

void drawPath(const Path& path, const Area& area, const std::string& label, LabelPlacer& labels, std::ostream& out) {
  const Style& style = styleOf(path.kind);
  if (path.points.size() > 1) {
    out << "  <polyline class=\"path " << style.name << "\" fill=\"none\" stroke=\"" << style.colour
        << "\" stroke-width=\"2\" stroke-opacity=\"0.5\" stroke-dasharray=\"6 4\" points=\"";
    for (const Vec3& p : path.points) out << number(area.px(p.x)) << ',' << number(area.py(p.y)) << ' ';
    out << "\"/>\n";
  }
  const Vec3& at = path.points.back();
  const double x = area.px(at.x), y = area.py(at.y);
  out << "  <g class=\"" << style.name << (path.live ? "" : " gone") << "\" data-x=\"" << number(at.x) << "\" data-y=\""
      << number(at.y) << "\">\n";
  const char* fill = path.live ? style.colour : "white";
  switch (path.kind) {
    case Path::Kind::car:
      out << "    <rect x=\"" << number(x - 7) << "\" y=\"" << number(y - 5) << "\" width=\"14\" height=\"10\" fill=\"" << fill
          << "\" stroke=\"" << style.colour << "\" stroke-width=\"2\"/>\n";
      break;
    case Path::Kind::player:
      out << "    <polygon points=\"" << number(x) << ',' << number(y - 9) << ' ' << number(x + 8) << ',' << number(y + 6) << ' '
          << number(x - 8) << ',' << number(y + 6) << "\" fill=\"" << fill << "\"/>\n";
      break;
    case Path::Kind::actor:
      out << "    <circle cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\"6\" fill=\"" << fill << "\" stroke=\""
          << style.colour << "\" stroke-width=\"2\"/>\n";
      break;
  }
  // The player's label stands below left, the others' above right, so that a car beside the
  // player does not hide it.
  const bool player = path.kind == Path::Kind::player;
  if (path.live || player) {
    const double labelX = player ? x - 10 : x + 10;
    const double labelY = labels.place(labelX, player ? y + 18 : y - 8, label.size(), player);
    out << "    <text x=\"" << number(labelX) << "\" y=\"" << number(labelY) << "\" font-size=\"12\" fill=\"#222\""
        << (player ? " text-anchor=\"end\"" : "") << ">" << escaped(label) << "</text>\n";
  }
  out << "  </g>\n";
}

// A round length (1, 2 or 5 times a power of ten) near a fifth of the area's width.
double scaleLength(const Area& area) {
  const double wanted = (area.maxX - area.minX) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double step : {5.0, 2.0, 1.0})
    if (step * power <= wanted) return step * power;
  return power;
}

void drawScale(const Area& area, std::ostream& out) {
  const double length = scaleLength(area);
  const double x = kBorderPx + 10, y = kBorderPx + kPlotPx - 14, width = length * area.scale;
  out << "  <g class=\"scale\">\n    <line x1=\"" << number(x) << "\" y1=\"" << number(y) << "\" x2=\"" << number(x + width)
      << "\" y2=\"" << number(y) << "\" stroke=\"#222\" stroke-width=\"3\"/>\n    <text x=\"" << number(x) << "\" y=\""
      << number(y - 6) << "\" font-size=\"12\" fill=\"#222\">" << length << " units</text>\n  </g>\n";
}

void drawLegend(std::uint32_t timeMs, std::ostream& out) {
  const double x = kBorderPx * 2 + kPlotPx;
  double y = kBorderPx + 20;
  out << "  <g class=\"legend\" font-size=\"13\" fill=\"#222\">\n";
  out << "    <text x=\"" << x << "\" y=\"" << y << "\" font-size=\"15\">Lumaset stage at " << formatTime(timeMs) << "</text>\n";
  const Style* rows[] = {&kPlayerStyle, &kActorStyle, &kCarStyle, &kMarkerStyle, &kSpotStyle};
  for (const Style* style : rows) {
    y += 24;
    out << "    <rect x=\"" << x << "\" y=\"" << y - 10 << "\" width=\"12\" height=\"12\" fill=\"" << style->colour << "\"/>\n";
    out << "    <text x=\"" << x + 20 << "\" y=\"" << y << "\">" << style->name << "</text>\n";
  }
  const char* notes[] = {"dashed: the path over the run", "hollow, unlabelled: gone", "north is up",
                         "#N: the world's handle"};
  for (const char* note : notes) {
    y += 20;
    out << "    <text x=\"" << x << "\" y=\"" << y << "\" font-size=\"11\">" << note << "</text>\n";
  }
  out << "  </g>\n";
}

}  // namespace

void writeMap(const WorldModel& world, std::uint32_t timeMs, const MapLabeller& labeller, std::ostream& out) {
  const std::vector<Path> paths = world.paths();
  const std::vector<MarkerState> markers = world.markers();
  const Area area = areaOf(paths, markers);
  const double width = kBorderPx * 3 + kPlotPx + kLegendPx, height = kBorderPx * 2 + kPlotPx;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
      << width << ' ' << height << "\" font-family=\"sans-serif\" data-origin-x=\"" << area.px(0) << "\" data-origin-y=\""
      << area.py(0) << "\" data-scale=\"" << area.scale << "\">\n";
  out << "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "  <rect class=\"area\" x=\"" << kBorderPx << "\" y=\"" << kBorderPx << "\" width=\"" << kPlotPx << "\" height=\""
      << kPlotPx << "\" fill=\"#f4f1ea\" stroke=\"#999\"/>\n";
  for (const TestedSpot& spot : world.testedSpots()) {
    if (!area.contains(spot.centre.x, spot.centre.y)) continue;
    const double w = std::max(2.0 * spot.halfSize.x * area.scale, 4.0), h = std::max(2.0 * spot.halfSize.y * area.scale, 4.0);
    out << "  <rect class=\"spot\" x=\"" << number(area.px(spot.centre.x) - w / 2) << "\" y=\""
        << number(area.py(spot.centre.y) - h / 2) << "\" width=\"" << number(w) << "\" height=\"" << number(h)
        << "\" fill=\"none\" stroke=\"" << kSpotStyle.colour << "\" stroke-width=\"2\"/>\n";
  }
  for (const MarkerState& marker : markers) {
    const double x = area.px(marker.position.x), y = area.py(marker.position.y);
    out << "  <g class=\"marker\" data-x=\"" << number(marker.position.x) << "\" data-y=\"" << number(marker.position.y)
        << "\">\n    <polygon points=\"" << number(x) << ',' << number(y) << ' ' << number(x - 6) << ',' << number(y - 14) << ' '
        << number(x + 6) << ',' << number(y - 14) << "\" fill=\"" << kMarkerStyle.colour << "\"/>\n  </g>\n";
  }
  // What is gone lies under what stands, actors under cars, and the player over everything.
  auto layer = [](const Path& path) {
    if (path.kind == Path::Kind::player) return 3;
    if (!path.live) return 0;
    return path.kind == Path::Kind::actor ? 1 : 2;
  };
  LabelPlacer labels;
  for (int drawn = 0; drawn <= 3; ++drawn)
    for (const Path& path : paths) {
      if (layer(path) != drawn) continue;
      const Vec3& at = path.points.back();
      if (drawn == 0 && !area.contains(at.x, at.y)) continue;
      std::string label = labeller ? labeller(path) : std::string();
      drawPath(path, area, label.empty() ? defaultLabel(path) : label, labels, out);
    }
  drawScale(area, out);
  drawLegend(timeMs, out);
  out << "</svg>\n";
}

}  // namespace records
