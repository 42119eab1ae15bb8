// Words the scene language and the records of a run share.
#include <cstdio>

#include "scenes/scene.h"

namespace scenes {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::string formatTime(std::uint32_t ms) {
  char text[32];
  // Minutes never roll into hours: 61234 gives "01:01.234", 3600000 gives "60:00.000".
  std::snprintf(text, sizeof text, "%02u:%02u.%03u", static_cast<unsigned>(ms / 60000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return text;
}

}  // namespace scenes
