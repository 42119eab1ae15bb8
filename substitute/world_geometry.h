#pragma once
// The geometry of the world's offset positions and place tests.
#include <cmath>

#include "substitute/world_model.h"

namespace substitute {

// Heading 0 faces +y and headings turn counterclockwise seen from above: the offset is turned by
// the heading about z and added to the position.
inline Vec3 offsetFrom(Vec3 position, float headingDegrees, Vec3 offset) {
  const double radians = static_cast<double>(headingDegrees) * 3.14159265358979323846 / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {static_cast<float>(position.x + offset.x * c - offset.y * s),
          static_cast<float>(position.y + offset.x * s + offset.y * c), position.z + offset.z};
}

// Inside the box of half-sizes r around centre, faces included.
inline bool inBox(Vec3 p, Vec3 centre, Vec3 r) {
  return std::fabs(p.x - centre.x) <= r.x && std::fabs(p.y - centre.y) <= r.y && std::fabs(p.z - centre.z) <= r.z;
}

// The angled area is a strip of the given width laid along the segment from (a.x, a.y) to
// (b.x, b.y) and reaching from a.z to b.z. A point is inside when
//   - its projection onto the segment's line falls within the segment, ends included;
//   - its distance from that line is at most width / 2;
//   - its z lies between a.z and b.z, in either order, ends included.
// A segment of no length is its start point: inside is then within width / 2 of it.
inline bool inAngledArea(Vec3 p, Vec3 a, Vec3 b, float width) {
  const float lowZ = std::fmin(a.z, b.z);
  const float highZ = std::fmax(a.z, b.z);
  if (p.z < lowZ || p.z > highZ) return false;
  const double ux = static_cast<double>(b.x) - a.x;
  const double uy = static_cast<double>(b.y) - a.y;
  const double px = static_cast<double>(p.x) - a.x;
  const double py = static_cast<double>(p.y) - a.y;
  const double halfWidth = static_cast<double>(width) / 2.0;
  const double length = std::hypot(ux, uy);
  if (length == 0.0) return std::hypot(px, py) <= halfWidth;
  const double along = (px * ux + py * uy) / length;  // distance along the segment from a
  const double across = std::fabs(px * uy - py * ux) / length;
  return along >= 0.0 && along <= length && across <= halfWidth;
}

}  // namespace substitute
