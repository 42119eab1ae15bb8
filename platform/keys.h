#pragma once
// The keys the system reads, each with its Windows virtual-key code and its name without "VK_".
// The stage's chord tables name keys from this list; the simulator's scenarios accept these
// names.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/platform.h"

// X(id, name, code): the id the code uses, the virtual-key name and the virtual-key code.
// clang-format off
#define LUMASET_KEYS(X) \
    X(back,         "BACK",       0x08) \
    X(tab,          "TAB",        0x09) \
    X(space,        "SPACE",      0x20) \
    X(pageUp,       "PRIOR",      0x21) \
    X(pageDown,     "NEXT",       0x22) \
    X(end,          "END",        0x23) \
    X(home,         "HOME",       0x24) \
    X(insert,       "INSERT",     0x2D) \
    X(del,          "DELETE",     0x2E) \
    X(digit0,       "0",          0x30) X(digit1, "1", 0x31) X(digit2, "2", 0x32) X(digit3, "3", 0x33) \
    X(digit4,       "4",          0x34) X(digit5, "5", 0x35) X(digit6, "6", 0x36) X(digit7, "7", 0x37) \
    X(digit8,       "8",          0x38) X(digit9, "9", 0x39) \
    X(a, "A", 0x41) X(b, "B", 0x42) X(c, "C", 0x43) X(d, "D", 0x44) X(e, "E", 0x45) X(f, "F", 0x46) \
    X(g, "G", 0x47) X(h, "H", 0x48) X(i, "I", 0x49) X(j, "J", 0x4A) X(k, "K", 0x4B) X(l, "L", 0x4C) \
    X(m, "M", 0x4D) X(n, "N", 0x4E) X(o, "O", 0x4F) X(p, "P", 0x50) X(q, "Q", 0x51) X(r, "R", 0x52) \
    X(s, "S", 0x53) X(t, "T", 0x54) X(u, "U", 0x55) X(v, "V", 0x56) X(w, "W", 0x57) X(x, "X", 0x58) \
    X(y, "Y", 0x59) X(z, "Z", 0x5A) \
    X(f4,           "F4",         0x73) X(f5, "F5", 0x74) X(f6, "F6", 0x75) X(f7, "F7", 0x76) \
    X(f8,           "F8",         0x77) X(f9, "F9", 0x78) X(f10, "F10", 0x79) X(f11, "F11", 0x7A) \
    X(f12,          "F12",        0x7B) \
    X(leftShift,    "LSHIFT",     0xA0) \
    X(rightShift,   "RSHIFT",     0xA1) \
    X(leftControl,  "LCONTROL",   0xA2) \
    X(rightControl, "RCONTROL",   0xA3) \
    X(leftAlt,      "LMENU",      0xA4) \
    X(rightAlt,     "RMENU",      0xA5) \
    X(comma,        "OEM_COMMA",  0xBC) \
    X(period,       "OEM_PERIOD", 0xBE)
// clang-format on

namespace lumaset {

enum class Key : std::uint8_t {
#define LUMASET_KEY_ID(id, name, code) id = code,
  LUMASET_KEYS(LUMASET_KEY_ID)
#undef LUMASET_KEY_ID
};

struct KeyRow {
  Key key;
  std::string_view name;
};

inline constexpr KeyRow keyTable[] = {
#define LUMASET_KEY_ROW(id, name, code) {Key::id, name},
    LUMASET_KEYS(LUMASET_KEY_ROW)
#undef LUMASET_KEY_ROW
};

// Nine keys of their own, ten digits, 26 letters, F4 to F12, six modifiers, comma and period.
inline constexpr std::size_t kKeyCount = 9 + 10 + 26 + 9 + 6 + 2;
static_assert(std::size(keyTable) == kKeyCount);

constexpr int virtualKey(Key key) { return static_cast<int>(key); }

constexpr std::string_view keyName(Key key) {
  for (const KeyRow& row : keyTable)
    if (row.key == key) return row.name;
  return {};
}

// The keys whose keyboard label differs from their virtual-key name: the names GAME KEYS prints,
// which take files accept as well.
struct KeyboardName {
  Key key;
  std::string_view name;
};
inline constexpr KeyboardName keyboardNames[] = {
    {Key::back, "BACKSPACE"},          {Key::pageUp, "PAGE UP"},         {Key::pageDown, "PAGE DOWN"},
    {Key::leftShift, "LEFT SHIFT"},    {Key::rightShift, "RIGHT SHIFT"}, {Key::leftControl, "LEFT CTRL"},
    {Key::rightControl, "RIGHT CTRL"}, {Key::leftAlt, "LEFT ALT"},       {Key::rightAlt, "RIGHT ALT"},
    {Key::comma, "COMMA"},             {Key::period, "PERIOD"},
};

// A key as its keyboard labels it: PAGE UP, LEFT SHIFT, BACKSPACE, Q.
constexpr std::string_view keyboardName(Key key) {
  for (const KeyboardName& row : keyboardNames)
    if (row.key == key) return row.name;
  return keyName(key);
}

// Down while the top bit of the key's asynchronous state is set at the moment of the call.
inline bool isKeyDown(Key key) { return platform::isKeyDown(virtualKey(key)); }

namespace key_checks {
constexpr bool codesAndNamesAreDistinct() {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    for (std::size_t j = i + 1; j < kKeyCount; ++j)
      if (keyTable[i].key == keyTable[j].key || keyTable[i].name == keyTable[j].name) return false;
  return true;
}
static_assert(codesAndNamesAreDistinct(), "one row a key");
static_assert(keyName(Key::pageUp) == "PRIOR" && virtualKey(Key::back) == 0x08);
// A name reads as one key whichever of the two lists it comes from: no keyboard name is another
// key's virtual-key name, and no two keys share a keyboard name.
constexpr bool keyboardNamesAreDistinct() {
  for (const KeyRow& a : keyTable)
    for (const KeyRow& b : keyTable)
      if (a.key != b.key && (keyboardName(a.key) == keyboardName(b.key) || keyboardName(a.key) == b.name)) return false;
  return true;
}
static_assert(keyboardNamesAreDistinct());
}  // namespace key_checks

}  // namespace lumaset
