// The map of a run: a top-down SVG picture of the stage area. North (+y) is up. The area opens on
// what the scene uses (records/layout.h: the player's path, the actors that moved or stand in a
// stage slot, the cars in the slots, the markers and the stage marker's box), with a margin; what
// else stands, what is gone and the door spots are drawn where they fall inside it, each door
// spot with its number and place title. The root element carries the mapping from world to
// picture (data-origin-x, data-origin-y, data-scale: a world point (x, y) is drawn at
// (origin-x + x * scale, origin-y - y * scale)), so a reader of the picture can find a world
// point in it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/layout.h"
#include "records/record.h"

namespace records {
namespace {

constexpr double kPlotPx = 760;    // the square the area is drawn in
constexpr double kBorderPx = 20;   // around the plot
constexpr double kLegendPx = 240;  // the legend's column, right of the plot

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

bool moved(const Path& path) { return path.points.size() > 1; }

Area areaOf(const std::vector<Path>& paths, const std::vector<std::string>& names, const std::vector<MarkerState>& markers,
            const std::vector<TestedSpot>& spots) {
  FrameBuilder frame;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if ((paths[i].live || paths[i].kind == Path::Kind::player) && setsFrame(paths[i].kind, !names[i].empty(), moved(paths[i])))
      frame.take(paths[i].points);
  for (const MarkerState& marker : markers) frame.take(marker.position);
  for (const TestedSpot& spot : spots)
    if (!isDoorSpot(spot.centre)) frame.take(spot.centre);
  const Extent e = frame.frame(true);
  return {e.minX, e.minY, e.maxX, e.maxY, kPlotPx / e.width()};
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(value) < 0.005 ? 0.0 : value);
  return text;
}

const Style& styleOf(Path::Kind kind) {
  switch (kind) {
    case Path::Kind::player: return kPlayerStyle;
    case Path::Kind::actor: return kActorStyle;
    case Path::Kind::car: return kCarStyle;
  }
  return kPlayerStyle;
}

std::string labelOf(const Path& path, const std::string& name) {
  if (path.kind == Path::Kind::player) return kPlayerName;
  return entityLabel(path.kind == Path::Kind::actor ? "actor" : "car", path.handle, name);
}

void drawMark(const Path& path, const Area& area, std::ostream& out) {
  const Style& style = styleOf(path.kind);
  const Vec3& at = path.points.back();
  const double x = area.px(at.x), y = area.py(at.y);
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
}

// A label where the placer put it, with a thin line back to its mark when it stands away.
void drawLabel(const std::string& text, const PlacedLabel& label, double markX, double markY, std::ostream& out) {
  if (label.displaced)
    out << "    <line class=\"leader\" x1=\"" << number(markX) << "\" y1=\"" << number(markY) << "\" x2=\"" << number(label.x)
        << "\" y2=\"" << number(label.baseline - 4) << "\" stroke=\"#888\" stroke-width=\"1\"/>\n";
  out << "    <text x=\"" << number(label.x) << "\" y=\"" << number(label.baseline) << "\" font-size=\"" << kLabelFontPx
      << "\" fill=\"#222\"" << (label.anchoredAtEnd ? " text-anchor=\"end\"" : "") << ">" << escapedMarkup(text) << "</text>\n";
}

void drawPath(const Path& path, const Area& area, std::ostream& out) {
  if (path.points.size() < 2) return;
  const Style& style = styleOf(path.kind);
  out << "  <polyline class=\"path " << style.name << "\" fill=\"none\" stroke=\"" << style.colour
      << "\" stroke-width=\"2\" stroke-opacity=\"0.5\" stroke-dasharray=\"6 4\" clip-path=\"url(#plot)\" points=\"";
  for (const Vec3& p : path.points) out << number(area.px(p.x)) << ',' << number(area.py(p.y)) << ' ';
  out << "\"/>\n";
}

// What is gone lies under what stands, actors under cars, and the player over everything.
int layerOf(const Path& path) {
  if (path.kind == Path::Kind::player) return 3;
  if (!path.live) return 0;
  return path.kind == Path::Kind::actor ? 1 : 2;
}

// Who gets a label first when room is short: the player, then the stage's slots, then the rest.
int labelRank(const Path& path, const std::string& name) {
  if (path.kind == Path::Kind::player) return 0;
  return name.empty() ? 2 : 1;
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
                         "#N: the world's handle", "door N: a door's spot, its place"};
  for (const char* note : notes) {
    y += 20;
    out << "    <text x=\"" << x << "\" y=\"" << y << "\" font-size=\"11\">" << note << "</text>\n";
  }
  out << "  </g>\n";
}

}  // namespace

void writeMap(const WorldModel& world, std::uint32_t timeMs, const MapLabeller& labeller, std::ostream& out) {
  const std::vector<Path> paths = world.paths();
  std::vector<std::string> names;
  for (const Path& path : paths) names.push_back(labeller && path.live ? labeller(path) : std::string());
  const std::vector<MarkerState> markers = world.markers();
  const Area area = areaOf(paths, names, markers, world.testedSpots());
  const double width = kBorderPx * 3 + kPlotPx + kLegendPx, height = kBorderPx * 2 + kPlotPx;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
      << width << ' ' << height << "\" font-family=\"sans-serif\" data-origin-x=\"" << area.px(0) << "\" data-origin-y=\""
      << area.py(0) << "\" data-scale=\"" << area.scale << "\">\n";
  out << "  <defs><clipPath id=\"plot\"><rect x=\"" << kBorderPx << "\" y=\"" << kBorderPx << "\" width=\"" << kPlotPx
      << "\" height=\"" << kPlotPx << "\"/></clipPath></defs>\n";
  out << "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "  <rect class=\"area\" x=\"" << kBorderPx << "\" y=\"" << kBorderPx << "\" width=\"" << kPlotPx << "\" height=\""
      << kPlotPx << "\" fill=\"#f4f1ea\" stroke=\"#999\"/>\n";

  // Every mark in the plot first, so that no label covers one; then the labels by rank.
  LabelPlacer labels({kBorderPx, kBorderPx, kBorderPx + kPlotPx, kBorderPx + kPlotPx});
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Vec3& at = paths[i].points.back();
    if (!area.contains(at.x, at.y)) continue;
    shown.push_back(i);
    labels.keepClear(area.px(at.x), area.py(at.y));
  }
  for (const MarkerState& marker : markers)
    if (area.contains(marker.position.x, marker.position.y)) labels.keepClear(area.px(marker.position.x), area.py(marker.position.y) - 7);
  std::vector<std::optional<PlacedLabel>> placed(paths.size());
  for (int rank = 0; rank <= 2; ++rank)
    for (std::size_t i : shown) {
      if (labelRank(paths[i], names[i]) != rank || (!paths[i].live && paths[i].kind != Path::Kind::player)) continue;
      const Vec3& at = paths[i].points.back();
      placed[i] = labels.place(area.px(at.x), area.py(at.y), kLabelCharPx * double(labelOf(paths[i], names[i]).size()));
    }

  for (const DoorSpot& spot : doorSpots()) {
    if (!area.contains(spot.centre.x, spot.centre.y)) continue;
    const double x = area.px(spot.centre.x), y = area.py(spot.centre.y);
    const double w = std::max(2.0 * spot.halfSize.x * area.scale, 4.0), h = std::max(2.0 * spot.halfSize.y * area.scale, 4.0);
    out << "  <g class=\"spot\" data-door=\"" << spot.door << "\">\n    <rect x=\"" << number(x - w / 2) << "\" y=\""
        << number(y - h / 2) << "\" width=\"" << number(w) << "\" height=\"" << number(h) << "\" fill=\"none\" stroke=\""
        << kSpotStyle.colour << "\" stroke-width=\"2\"/>\n";
    if (const auto label = labels.place(x, y, kLabelCharPx * double(spot.label.size()))) drawLabel(spot.label, *label, x, y, out);
    out << "  </g>\n";
  }
  for (const TestedSpot& spot : world.testedSpots()) {
    if (isDoorSpot(spot.centre) || !area.contains(spot.centre.x, spot.centre.y)) continue;
    const double w = std::max(2.0 * spot.halfSize.x * area.scale, 4.0), h = std::max(2.0 * spot.halfSize.y * area.scale, 4.0);
    out << "  <rect class=\"spot\" x=\"" << number(area.px(spot.centre.x) - w / 2) << "\" y=\""
        << number(area.py(spot.centre.y) - h / 2) << "\" width=\"" << number(w) << "\" height=\"" << number(h)
        << "\" fill=\"none\" stroke=\"" << kSpotStyle.colour << "\" stroke-width=\"2\"/>\n";
  }
  for (const MarkerState& marker : markers) {
    if (!area.contains(marker.position.x, marker.position.y)) continue;
    const double x = area.px(marker.position.x), y = area.py(marker.position.y);
    out << "  <g class=\"marker\" data-x=\"" << number(marker.position.x) << "\" data-y=\"" << number(marker.position.y)
        << "\">\n    <polygon points=\"" << number(x) << ',' << number(y) << ' ' << number(x - 6) << ',' << number(y - 14) << ' '
        << number(x + 6) << ',' << number(y - 14) << "\" fill=\"" << kMarkerStyle.colour << "\"/>\n  </g>\n";
  }
  for (const Path& path : paths) drawPath(path, area, out);
  for (int layer = 0; layer <= 3; ++layer)
    for (std::size_t i : shown) {
      const Path& path = paths[i];
      if (layerOf(path) != layer) continue;
      const Vec3& at = path.points.back();
      out << "  <g class=\"" << styleOf(path.kind).name << (path.live ? "" : " gone") << "\" data-x=\"" << number(at.x)
          << "\" data-y=\"" << number(at.y) << "\">\n";
      drawMark(path, area, out);
      if (placed[i]) drawLabel(labelOf(path, names[i]), *placed[i], area.px(at.x), area.py(at.y), out);
      out << "  </g>\n";
    }
  drawScale(area, out);
  drawLegend(timeMs, out);
  out << "</svg>\n";
}

}  // namespace records
