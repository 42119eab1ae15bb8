#pragma once
// The host command wire format: how one command row and its arguments become the bytes the
// host's interpreter reads. The encoder, the substitute host's decoder and the command table's
// checks all take their bytes and sizes from here.
//
// A row (CommandDesc), 16 bytes:
//
//   opcode      u16               the host opcode
//   format      14 bytes          letters, NUL-terminated and NUL-padded: at most 13 letters
//
// An encoded command, little-endian throughout:
//
//   opcode      u16
//   per 'i'     0x01  i32
//   per 'f'     0x06  f32
//   per 'v'     0x03  u16 k       k-th variable of the command, carried in local slot k
//   per 's'     8 bytes           the first 8 characters, 0x00-padded; no type byte, and no
//                                 terminator when the text has 8 or more characters
//   per 'z'     0x00              end of a variable-length argument list; takes no argument
//
// Any other format letter writes nothing and takes no argument. One command is encoded into a
// 256-byte buffer.
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumaset {

inline constexpr std::size_t kFormatSize = 14;  // up to 13 letters and a NUL
inline constexpr std::size_t kMaxFormatLetters = kFormatSize - 1;

struct CommandDesc {
  std::uint16_t opcode;
  char format[kFormatSize];
};
static_assert(sizeof(CommandDesc) == 16, "command rows are 16 bytes");

inline constexpr std::size_t kOpcodeSize = 2;
inline constexpr std::size_t kNameSize = 8;
inline constexpr std::size_t kCommandBufferSize = 256;
// The most variables any row of the command table binds; the encoder itself does not rely on it.
inline constexpr std::size_t kMaxRowVariables = 4;

inline constexpr std::uint8_t kIntegerType = 0x01;
inline constexpr std::uint8_t kVariableType = 0x03;
inline constexpr std::uint8_t kFloatType = 0x06;
inline constexpr std::uint8_t kEndByte = 0x00;

// How each format letter is encoded. 'z' is its end byte alone, written where a type byte would
// stand; 's' is its 8 bytes alone.
struct LetterEncoding {
  char letter;
  bool typed;              // a type byte comes first
  std::uint8_t typeByte;   // when typed
  std::size_t valueSize;   // bytes after the type byte
  bool takesArgument;
};

inline constexpr LetterEncoding kLetterEncodings[] = {
    // letter typed  type byte      value      argument
    {'i',     true,  kIntegerType,  4,         true},
    {'f',     true,  kFloatType,    4,         true},
    {'v',     true,  kVariableType, 2,         true},
    {'s',     false, 0,             kNameSize, true},
    {'z',     true,  kEndByte,      0,         false},
};

constexpr bool isFormatLetter(char letter) {
  for (const LetterEncoding& encoding : kLetterEncodings)
    if (encoding.letter == letter) return true;
  return false;
}

// The encoding of a letter; any other letter writes nothing and takes no argument. Returned by
// value: under its sanitizers GCC cannot compare a pointer into the table at compile time.
constexpr LetterEncoding encodingOf(char letter) {
  for (const LetterEncoding& encoding : kLetterEncodings)
    if (encoding.letter == letter) return encoding;
  return {letter, false, 0, 0, false};
}

constexpr bool takesArgument(char letter) { return encodingOf(letter).takesArgument; }

// Bytes a letter adds to an encoded command.
constexpr std::size_t encodedSize(char letter) {
  const LetterEncoding encoding = encodingOf(letter);
  return (encoding.typed ? 1 : 0) + encoding.valueSize;
}

constexpr std::size_t formatLetters(const CommandDesc& row) {
  std::size_t n = 0;
  while (n < kFormatSize && row.format[n] != '\0') ++n;
  return n;
}

constexpr std::size_t countOf(const CommandDesc& row, char letter) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < formatLetters(row); ++i) n += row.format[i] == letter ? 1 : 0;
  return n;
}

// Bytes of the row's encoding, opcode included; it follows from the format alone.
constexpr std::size_t encodedLength(const CommandDesc& row) {
  std::size_t length = kOpcodeSize;
  for (std::size_t i = 0; i < formatLetters(row); ++i) length += encodedSize(row.format[i]);
  return length;
}

constexpr std::size_t widestLetter() {
  std::size_t widest = 0;
  for (const LetterEncoding& encoding : kLetterEncodings)
    if (encodedSize(encoding.letter) > widest) widest = encodedSize(encoding.letter);
  return widest;
}

// Whatever its letters, no row can overrun the buffer.
static_assert(kOpcodeSize + widestLetter() * kMaxFormatLetters <= kCommandBufferSize);

// ---- a row's layout, worked out at compile time ------------------------------------------------
// Everything of a row's encoding but its argument values follows from its format: the opcode, the
// type bytes, the slot number of each variable and the end bytes. A command known at compile
// time is written as these fixed bytes, zeros where the values go, and then each value at its
// place, in one pass with no decision per letter.

constexpr std::size_t argumentCount(const CommandDesc& row) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < formatLetters(row); ++i) n += takesArgument(row.format[i]) ? 1 : 0;
  return n;
}

// Where one argument's value goes: its letter, the offset of its value (behind its type byte)
// and, for a variable, the local slot that carries it.
struct ArgumentPlace {
  char letter;
  std::uint8_t offset;
  std::uint8_t slot;
};

template <std::size_t Length>
constexpr std::array<std::uint8_t, Length> fixedBytesOf(const CommandDesc& row) {
  std::array<std::uint8_t, Length> bytes{};
  bytes[0] = static_cast<std::uint8_t>(row.opcode);
  bytes[1] = static_cast<std::uint8_t>(row.opcode >> 8);
  std::size_t at = kOpcodeSize;
  std::uint8_t slot = 0;
  for (std::size_t i = 0; i < formatLetters(row); ++i) {
    const char letter = row.format[i];
    const LetterEncoding encoding = encodingOf(letter);
    if (encoding.typed) bytes[at] = encoding.typeByte;
    if (letter == 'v') bytes[at + 1] = slot++;  // u16 slot number, high byte 0
    at += encodedSize(letter);
  }
  return bytes;
}

template <std::size_t Count>
constexpr std::array<ArgumentPlace, Count> argumentPlacesOf(const CommandDesc& row) {
  std::array<ArgumentPlace, Count> places{};
  std::size_t at = kOpcodeSize;
  std::size_t next = 0;
  std::uint8_t slot = 0;
  for (std::size_t i = 0; i < formatLetters(row); ++i) {
    const char letter = row.format[i];
    const LetterEncoding encoding = encodingOf(letter);
    if (encoding.takesArgument) {
      places[next++] = {letter, static_cast<std::uint8_t>(at + (encoding.typed ? 1 : 0)), slot};
      if (letter == 'v') ++slot;
    }
    at += encodedSize(letter);
  }
  return places;
}

}  // namespace lumaset
