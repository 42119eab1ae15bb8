#pragma once
// The radar marker. Deleting the object removes a placed marker from the world, so the object
// must not be copied: two copies would remove one marker twice.
#include <cstdint>

#include "commands/flag.h"

namespace lumaset {

class Marker {
 public:
  Marker() : handle(0), placed(0) {}
  ~Marker() { remove(); }
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;

  void place(float x, float y, float z, std::int32_t style);
  void place03BC(float x, float y, float z, float radius);
  void attach0161(std::int32_t* target, std::int32_t a, std::int32_t b);
  void attach0162(std::int32_t* target, std::int32_t a, std::int32_t b);
  // Only a placed marker is removed, and only once.
  void remove();
  // Only a placed marker takes settings.
  void setting0165(std::int32_t value);
  void setting0168(std::int32_t value);

  std::int32_t handle;
  Flag placed;
};

}  // namespace lumaset
