// What the screen shows: texts looked up through the host's text lookup, and the host's own texts.
#include <algorithm>
#include <cstring>

#include "substitute/world_call.h"
#include "substitute/world_model.h"

namespace substitute {

namespace {

// The substitute's own texts for the keys the system passes to the host without a '!'. "~1~"
// stands where the host puts the number of a number text.
struct HostTextRow {
  const char* key;
  const char16_t* text;
};

constexpr HostTextRow kHostTexts[] = {
    {"NUMBER", u"~1~"},
    {"POL_HQ", u"Police Station"},
    {"BEACH1", u"Beach"},
    {"BEACH2", u"Beach North"},
    {"BEACH3", u"Beach South"},
    {"HOTEL", u"Hotel"},
    {"BANKINT", u"Bank"},
    {"STRIP", u"Strip"},
    {"MALL1", u"Shopping Mall"},
    {"DTOWN", u"Downtown"},
    {"RANGE", u"Shooting Range"},
};

std::string utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

}  // namespace

// An unknown key shows as the key in brackets, so a missing text stands out on the screen.
const char16_t* WorldModel::hostText(const char* key) const {
  for (const HostTextRow& row : kHostTexts)
    if (std::strcmp(row.key, key) == 0) return row.text;
  auto [placeholder, added] = placeholders_.try_emplace(key);
  if (added) {
    std::u16string& text = placeholder->second;
    text.push_back(u'[');
    for (const char* c = key; *c != '\0'; ++c) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    text.push_back(u']');
  }
  return placeholder->second.c_str();
}

CommandOutcome WorldModel::show(Call& call, const char* style, std::int32_t ms, std::optional<std::int32_t> number) {
  const std::string key = call.name<lumaset::Arg::key>();
  const char16_t* text = lookup_ ? lookup_(key.c_str()) : hostText(key.c_str());
  ShownText shown{call.now(), style, key, text != nullptr ? std::u16string(text) : std::u16string(), ms, number};
  CommandOutcome outcome = said([&] {
    std::string effect = std::string(style) + " " + key + " \"" + utf8(shown.text) + "\"";
    if (number) effect += " with " + std::to_string(*number);
    return effect + " for " + std::to_string(ms) + " ms";
  });
  // A text takes the place of the one of its style on the screen.
  const auto same = std::find_if(onScreen_.begin(), onScreen_.end(), [&](const ShownText& t) { return t.style == shown.style; });
  if (same != onScreen_.end()) *same = shown;
  else onScreen_.push_back(shown);
  if (current_ != nullptr) current_->texts.push_back(shown);
  if (options_.keepHistory) texts_.push_back(std::move(shown));
  return outcome;
}

std::vector<ShownText> WorldModel::textsOnScreen() const {
  std::vector<ShownText> shown;
  for (const ShownText& text : onScreen_)
    if (text.ms > 0 && clock_ - text.timeMs < static_cast<std::uint32_t>(text.ms)) shown.push_back(text);
  return shown;
}

CommandOutcome WorldModel::showTitleText(Call& call) {
  return show(call, "title", call.integer<lumaset::Arg::ms>(), std::nullopt);
}
CommandOutcome WorldModel::showMessage(Call& call) {
  return show(call, "message", call.integer<lumaset::Arg::ms>(), std::nullopt);
}
CommandOutcome WorldModel::showNumberText(Call& call) {
  return show(call, "number", call.integer<lumaset::Arg::ms>(), call.integer<lumaset::Arg::number>());
}

}  // namespace substitute
