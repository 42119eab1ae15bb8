/*
 * Decodes the byte form of a command: an opcode, low byte first, then one encoded parameter for
 * each letter of the command's format. The formats come from a table made from the shared command
 * list and looked up by opcode. decodeCommand checks the room before it reads, since Reader itself
 * checks nothing, and reports the first error with its offset. The host uses it to execute
 * commands, the timeline to print them.
 */
#include "substitute/wire.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/wire_format.h"

namespace substitute {
namespace {

// Each row of the shared list becomes one entry, with the command's name spelled out as text; the
// args column is dropped.
constexpr CommandInfo kCommands[] = {
#define SUBSTITUTE_COMMAND_INFO(name, opcode, format, args) {lumaset::Cmd::name, opcode, #name, format},
    LUMASET_COMMANDS(SUBSTITUTE_COMMAND_INFO)
#undef SUBSTITUTE_COMMAND_INFO
};

const std::vector<const CommandInfo*>& opcodeIndex() {
  // Never destroyed: script threads decode their commands here, and a process may exit beside a
  // thread still in its turn.
  static const std::vector<const CommandInfo*>& index = *[] {
    // One entry for each 16-bit value, so findCommand can index without a range check; unknown
    // opcodes give nullptr. If two rows share an opcode, the first one counts.
    auto* table = new std::vector<const CommandInfo*>(0x10000, nullptr);
    for (const CommandInfo& info : kCommands)
      if ((*table)[info.opcode] == nullptr) (*table)[info.opcode] = &info;
    return table;
  }();
  return index;
}

// digits is a minimum width: hex(1, 4) gives 0x0001.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// byte, u16 and u32 advance without a test, so has must have covered them beforehand.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t available) : bytes_(bytes), available_(available) {}
  bool has(std::size_t n) const { return position_ + n <= available_; }
  std::uint8_t byte() { return bytes_[position_++]; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    // Lowest byte first: 10 27 00 00 gives 10000.
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(byte()) << shift;
    return value;
  }
  std::uint16_t u16() {
    // Read in a statement of its own, because the two operands of | may be evaluated in either
    // order.
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::size_t position() const { return position_; }

 private:
  const std::uint8_t* bytes_;
  std::size_t available_;
  std::size_t position_ = 0;
};

}  // namespace

const CommandInfo* findCommand(std::uint16_t opcode) { return opcodeIndex()[opcode]; }

// out is complete only when the result is true; after a failed parameter it holds those read so
// far.
bool decodeCommand(const std::uint8_t* bytes, std::size_t available, DecodedCommand& out, std::string& error) {
  Reader in(bytes, available);
  if (!in.has(lumaset::kOpcodeSize)) {
    error = "command cut off at offset 0: no room for an opcode";
    return false;
  }
  const std::uint16_t opcode = in.u16();
  const CommandInfo* info = findCommand(opcode);
  auto fail = [&](std::size_t offset, const std::string& what) {
    error = "opcode " + hex(opcode, 4) + " at offset " + std::to_string(offset) + ": " + what;
    return false;
  };
  if (info == nullptr) return fail(0, "unknown opcode");
  out = DecodedCommand{};
  out.info = info;
  for (char letter : info->format) {
    if (!lumaset::isFormatLetter(letter)) continue;
    const lumaset::LetterEncoding encoding = lumaset::encodingOf(letter);
    Param& param = out.params[out.count++];
    param.letter = letter;
    // Taken before the type byte, so errors point at the start of the parameter.
    const std::size_t at = in.position();
    if (!in.has(lumaset::encodedSize(letter))) return fail(at, std::string("parameter '") + letter + "' runs past the buffer");
    if (encoding.typed) {
      const std::uint8_t type = in.byte();
      if (type != encoding.typeByte)
        return fail(at, "wrong type byte " + hex(type, 2) + " for parameter '" + letter + "'");
    }
    switch (letter) {
      case 'i': param.integer = static_cast<std::int32_t>(in.u32()); break;
      case 'f': param.real = std::bit_cast<float>(in.u32()); break;
      case 'v':
        param.slot = in.u16();
        // Refused here, before the slot is used to reach into a record.
        if (param.slot >= kRecordSlots) return fail(at, "variable slot " + std::to_string(param.slot) + " out of range");
        break;
      case 's':
        // The full field is consumed even when the name ends early; otherwise the next parameter
        // would start in the wrong place.
        for (std::size_t i = 0; i < lumaset::kNameSize; ++i) param.name[i] = static_cast<char>(in.byte());
        break;
      default: break;
    }
  }
  // The bytes really used, by which processCommand advances the instruction field.
  out.length = in.position();
  return true;
}

}  // namespace substitute
