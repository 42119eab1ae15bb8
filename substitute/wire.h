#pragma once
// Decoding of the host command wire format, driven by the same command list the system encodes
// from. A command is accepted only when every parameter has the type byte its format letter
// demands and every byte lies inside the bytes available.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/command_table.h"

namespace substitute {

// Local slots a record carries; a variable numbered beyond them is malformed.
inline constexpr std::size_t kRecordSlots = 16;

struct CommandInfo {
  lumaset::Cmd id;  // what code compares; the name is for people
  std::uint16_t opcode;
  std::string_view name;
  std::string_view format;
};

// The row for an opcode, or nullptr for one the host does not know. Of two rows with the same
// opcode the first is found: their bytes are the same.
const CommandInfo* findCommand(std::uint16_t opcode);

struct Param {
  char letter = 0;           // i, f, v, s or z
  std::int32_t integer = 0;  // i
  float real = 0.0f;         // f
  std::uint16_t slot = 0;    // v: local slot number
  std::array<char, lumaset::kNameSize + 1> name{};  // s: up to 8 characters, NUL-terminated here
};

struct DecodedCommand {
  const CommandInfo* info = nullptr;
  std::array<Param, lumaset::kMaxFormatLetters> params{};
  std::size_t count = 0;   // parameters, including z
  std::size_t length = 0;  // encoded bytes, opcode included
  const Param& operator[](std::size_t i) const { return params[i]; }
};

// Decodes the command at bytes; on failure returns false and a message naming the opcode and the
// offset within the command where decoding failed.
bool decodeCommand(const std::uint8_t* bytes, std::size_t available, DecodedCommand& out, std::string& error);

}  // namespace substitute
