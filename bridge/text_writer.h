#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumaset {

// Builds a text in place, cut short (and still terminated) where it would not fit: what the DLL's
// report and the stage's lines need of a formatter, texts and decimal and fixed-width hexadecimal
// numbers, without the C library's, whose formatter alone would weigh more than the lines' code.
// Each piece is one call, not copied into every caller.
class TextWriter {
 public:
  TextWriter(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }
  [[gnu::noinline]] TextWriter& text(const char* text) {
    while (*text != '\0') letter(*text++);
    return *this;
  }
  [[gnu::noinline]] TextWriter& text(std::string_view text) {
    for (char c : text) letter(c);
    return *this;
  }
  [[gnu::noinline]] TextWriter& letter(char letter) {
    if (used_ + 1 >= size_) return *this;
    out_[used_++] = letter;
    out_[used_] = '\0';
    return *this;
  }
  [[gnu::noinline]] TextWriter& decimal(std::int32_t value) {
    char reversed[10];
    int count = 0;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
      reversed[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) letter('-');
    while (count > 0) letter(reversed[--count]);
    return *this;
  }
  // Upper-case digits, at least `digits` of them: 0x%06X's digits are hex(value, 6).
  [[gnu::noinline]] TextWriter& hex(std::uint32_t value, int digits) {
    char reversed[8];
    int count = 0;
    do {
      reversed[count++] = "0123456789ABCDEF"[value & 0xFu];
      value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < digits; ++pad) letter('0');
    while (count > 0) letter(reversed[--count]);
    return *this;
  }
  [[gnu::noinline]] TextWriter& address(std::uintptr_t value) { return text("0x").hex(static_cast<std::uint32_t>(value), 6); }

 private:
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace lumaset
