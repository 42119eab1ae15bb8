/*
 * Turns a command description and its arguments into little-endian bytes in the shared
 * commandBuffer, then runs them on currentHostScript. Encoding also leaves the caller's variable
 * addresses in boundVariables, which issueCommand uses to load the script's local slots before
 * execution and to store the results afterwards. Both buffers are global, so each encoding
 * overwrites the last.
 */
#include "support/reference_encoder.h"

#include <cstring>

#include "bridge/host_interface.h"
#include "bridge/scheduler.h"

namespace lumaset {

// Entry k belongs to local slot k; entries past the last encoding's variable count are stale.
std::array<void*, kMaxVariables> boundVariables{};

namespace {

class BufferWriter {
 public:
  void byte(std::uint8_t value) { commandBuffer[position_++] = value; }
  void u16(std::uint16_t value) {
    byte(static_cast<std::uint8_t>(value));
    byte(static_cast<std::uint8_t>(value >> 8));
  }
  void u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
  }
  void name(const char* text) {
    // A name that fills all kNameSize bytes gets no terminator; a shorter one is padded with
    // zeros.
    std::size_t length = 0;
    while (length < kNameSize && text[length] != '\0') ++length;
    for (std::size_t i = 0; i < kNameSize; ++i) byte(i < length ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  std::size_t position() const { return position_; }

 private:
  std::size_t position_ = 0;
};

std::uint32_t floatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

std::int32_t CommandArg::integer() const {
  switch (kind_) {
    case Kind::integer: return integer_;
    // Drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    case Kind::real: return static_cast<std::int32_t>(real_);
    default: return 0;
  }
}

float CommandArg::real() const {
  switch (kind_) {
    case Kind::integer: return static_cast<float>(integer_);
    case Kind::real: return static_cast<float>(real_);
    default: return 0.0f;
  }
}

Encoded encodeCommand(const CommandDesc& desc, std::span<const CommandArg> args) {
  BufferWriter out;
  out.u16(desc.opcode);
  unsigned variables = 0;
  std::size_t next = 0;
  auto take = [&]() -> const CommandArg& {
    // Stands in once the arguments run out: 0 for a number, an empty name, or a null variable.
    // Static, so the returned reference stays valid.
    static constexpr CommandArg kMissing(0);
    return next < args.size() ? args[next++] : kMissing;
  };
  for (std::size_t i = 0; i < kFormatSize && desc.format[i] != '\0'; ++i) {
    switch (desc.format[i]) {
      case 'i':
        out.byte(kIntegerType);
        out.u32(static_cast<std::uint32_t>(take().integer()));
        break;
      case 'f':
        out.byte(kFloatType);
        out.u32(floatBits(take().real()));
        break;
      case 'v':
        boundVariables[variables] = take().variable();
        out.byte(kVariableType);
        // The operand is the slot number, not the address: the second 'v' of a format is written
        // as 1, bytes 01 00.
        out.u16(static_cast<std::uint16_t>(variables));
        ++variables;
        break;
      case 's': out.name(take().text()); break;
      case 'z': out.byte(kEndByte); break;
      default: break;
    }
  }
  return {out.position(), variables};
}

std::uint32_t issueCommand(const CommandDesc& desc, std::span<const CommandArg> args) {
  ScriptThread* const claimed = claimCommand();
  if (claimed == &strayMark) return 0;  // an ending thread issues nothing
  const Encoded encoded = encodeCommand(desc, args);
  for (unsigned k = 0; k < encoded.variables; ++k) {
    // A null variable still gets its slot, set to 0, and is skipped when results are copied back.
    std::uint32_t value = 0;
    if (boundVariables[k] != nullptr) std::memcpy(&value, boundVariables[k], 4);
    setLocalSlot(currentHostScript, k, value);
  }
  const std::uint32_t flag = executeOnTwin();
  for (unsigned k = 0; k < encoded.variables; ++k) {
    const std::uint32_t value = localSlot(currentHostScript, k);
    if (boundVariables[k] != nullptr) std::memcpy(boundVariables[k], &value, 4);
  }
  endCommand(claimed);
  return flag;
}

}  // namespace lumaset
