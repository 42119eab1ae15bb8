// Words the scene language and the records of a run share.
#include <cstdio>

#include "scenes/scene.h"

namespace scenes {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::string escapedBytes(std::string_view text, Escaping escaping) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool printable = escaping.onlyControlsEscaped ? byte >= 0x20 : byte >= 0x20 && byte < 0x7F;
    const bool kept = escaping.kept.find(c) != std::string_view::npos ||
                      (printable && escaping.alsoEscaped.find(c) == std::string_view::npos);
    if (kept) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}

std::string formatTime(std::uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u.%03u", static_cast<unsigned>(ms / 60000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return text;
}

}  // namespace scenes
