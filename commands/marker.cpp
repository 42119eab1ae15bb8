/*
 * Places a radar marker in one of four ways and records in placed that it exists, which decides
 * whether removal and settings reach the host. The placing methods pass the address of handle last
 * and set placed afterwards. The setting methods do nothing while placed is 0.
 */
#include "commands/marker.h"

#include <cstddef>

#include "bridge/issue.h"

namespace lumaset {

static_assert(offsetof(Marker, handle) == 0, "the object's address is its handle variable");

void Marker::place(float x, float y, float z, std::int32_t style) {
  issue<Cmd::placeMarker>(x, y, z, style, &handle);
  placed = 1;
}

void Marker::place03BC(float x, float y, float z, float radius) {
  issue<Cmd::placeMarker03BC>(x, y, z, radius, &handle);
  placed = 1;
}

void Marker::attach0161(std::int32_t* target, std::int32_t a, std::int32_t b) {
  issue<Cmd::attachMarker0161>(target, a, b, &handle);
  placed = 1;
}

void Marker::attach0162(std::int32_t* target, std::int32_t a, std::int32_t b) {
  issue<Cmd::attachMarker0162>(target, a, b, &handle);
  placed = 1;
}

void Marker::remove() {
  if (placed == 0) return;
  issue<Cmd::removeMarker>(&handle);
  // Cleared so that the destructor's own call to remove() finds nothing left to do.
  placed = 0;
}

void Marker::setting0165(std::int32_t value) {
  if (placed != 0) issue<Cmd::markerSetting0165>(&handle, value);
}

void Marker::setting0168(std::int32_t value) {
  if (placed != 0) issue<Cmd::markerSetting0168>(&handle, value);
}

}  // namespace lumaset
