#pragma once
// The keys as the keyboard sends them: for every key the stage reads, its scan code (set 1, the
// codes Windows passes on) and whether it is sent with the extended flag (the keys of the
// extended set, and RSHIFT, below). lumaset-takes.exe
// sends each key with all three (virtual key, scan code, extended flag), as a keyboard does: a
// game that reads the scan code, or tells the two SHIFTs apart by it, sees the key the take names
// (Wine reads RSHIFT sent by its virtual key alone as LEFT SHIFT; INSERT without the flag is the
// keypad's 0).
#include <cstdint>
#include <optional>

#include "platform/keys.h"

namespace takes {

struct ScanCode {
  lumaset::Key key;
  std::uint8_t code;
  bool extended;
};

namespace scan_code_detail {
using lumaset::Key;
// clang-format off
inline constexpr ScanCode kScanCodes[] = {
    {Key::back, 0x0E, false}, {Key::tab, 0x0F, false}, {Key::space, 0x39, false},
    {Key::pageUp, 0x49, true}, {Key::pageDown, 0x51, true}, {Key::end, 0x4F, true}, {Key::home, 0x47, true},
    {Key::insert, 0x52, true}, {Key::del, 0x53, true},
    {Key::digit1, 0x02, false}, {Key::digit2, 0x03, false}, {Key::digit3, 0x04, false}, {Key::digit4, 0x05, false},
    {Key::digit5, 0x06, false}, {Key::digit6, 0x07, false}, {Key::digit7, 0x08, false}, {Key::digit8, 0x09, false},
    {Key::digit9, 0x0A, false}, {Key::digit0, 0x0B, false},
    {Key::q, 0x10, false}, {Key::w, 0x11, false}, {Key::e, 0x12, false}, {Key::r, 0x13, false}, {Key::t, 0x14, false},
    {Key::y, 0x15, false}, {Key::u, 0x16, false}, {Key::i, 0x17, false}, {Key::o, 0x18, false}, {Key::p, 0x19, false},
    {Key::a, 0x1E, false}, {Key::s, 0x1F, false}, {Key::d, 0x20, false}, {Key::f, 0x21, false}, {Key::g, 0x22, false},
    {Key::h, 0x23, false}, {Key::j, 0x24, false}, {Key::k, 0x25, false}, {Key::l, 0x26, false},
    {Key::z, 0x2C, false}, {Key::x, 0x2D, false}, {Key::c, 0x2E, false}, {Key::v, 0x2F, false}, {Key::b, 0x30, false},
    {Key::n, 0x31, false}, {Key::m, 0x32, false},
    {Key::f4, 0x3E, false}, {Key::f5, 0x3F, false}, {Key::f6, 0x40, false}, {Key::f7, 0x41, false},
    {Key::f8, 0x42, false}, {Key::f9, 0x43, false}, {Key::f10, 0x44, false}, {Key::f11, 0x57, false},
    {Key::f12, 0x58, false},
    // The right-hand CONTROL and ALT share their left twins' codes, told apart by the flag. The
    // right SHIFT has a code of its own, and a keyboard sends it without the flag; but Wine tells
    // the two SHIFTs apart by the flag alone (by it, not the code, RSHIFT reads as itself), and
    // Windows by the virtual key, so it is sent with the flag to read right on both.
    {Key::leftShift, 0x2A, false}, {Key::rightShift, 0x36, true},
    {Key::leftControl, 0x1D, false}, {Key::rightControl, 0x1D, true},
    {Key::leftAlt, 0x38, false}, {Key::rightAlt, 0x38, true},
    {Key::comma, 0x33, false}, {Key::period, 0x34, false},
};
// clang-format on
}  // namespace scan_code_detail

inline constexpr auto& kScanCodes = scan_code_detail::kScanCodes;

// The row of a virtual-key code, or nothing for a key the stage does not read.
constexpr std::optional<ScanCode> scanCodeOf(int virtualKey) {
  for (const ScanCode& row : kScanCodes)
    if (lumaset::virtualKey(row.key) == virtualKey) return row;
  return std::nullopt;
}

namespace scan_code_checks {
// One row for every key of the stage's table, none twice, and no two keys sent alike.
constexpr bool coversTheKeyTable() {
  if (std::size(kScanCodes) != lumaset::kKeyCount) return false;
  for (const lumaset::KeyRow& key : lumaset::keyTable) {
    int rows = 0;
    for (const ScanCode& row : kScanCodes) rows += row.key == key.key ? 1 : 0;
    if (rows != 1) return false;
  }
  for (const ScanCode& a : kScanCodes)
    for (const ScanCode& b : kScanCodes)
      if (&a != &b && a.code == b.code && a.extended == b.extended) return false;
  return true;
}
static_assert(coversTheKeyTable(), "every key the stage reads needs its scan code, once");
static_assert(scanCodeOf(lumaset::virtualKey(lumaset::Key::pageUp))->extended &&
                  scanCodeOf(lumaset::virtualKey(lumaset::Key::pageDown))->extended,
              "PAGE UP and PAGE DOWN are extended keys: without the flag they are the keypad's 9 and 3");
static_assert(!scanCodeOf(0x72), "F3, the start key, is no key of the stage's");
}  // namespace scan_code_checks

}  // namespace takes
