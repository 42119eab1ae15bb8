// The shortest decimal of a float, in a file of its own: the runtime's shortest-form conversion
// is large, and a program that never writes a float (lumaset-takes.exe) links none of it.
#include <charconv>

#include "scenes/scene.h"

namespace scenes {

std::string formatNumber(float value) {
  if (value == 0.0f) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace scenes
