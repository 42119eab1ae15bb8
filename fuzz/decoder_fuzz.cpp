// The substitute host's decoder with arbitrary command bytes, read as one command after another:
//   - decoding reads nothing beyond the bytes it is given, and a command it accepts fits in them;
//   - an accepted command is exactly what the reference encoder writes for its values (the
//     slot numbers of variables, the bytes behind a name's end and the payload of a NaN aside,
//     which the encoder chooses itself);
//   - a refused one is refused with a message naming where;
//   - the host executes the accepted ones on its world, which must never fault, whatever the
//     values, handles and text keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/reference_encoder.h"
#include "substitute/no_system.h"
#include "substitute/substitute_host.h"
#include "substitute/wire.h"

namespace {

using substitute::DecodedCommand;

void require(bool holds) {
  if (!holds) std::abort();
}

// No system at all: the host's script space is the fuzzer's buffer.
using substitute::NoSystem;

// Encodes the decoded values again and compares byte for byte, each parameter where the decoder
// found it.
void expectTheEncodersBytes(const std::uint8_t* bytes, const DecodedCommand& command) {
  std::vector<lumaset::CommandArg> args;
  std::uint32_t variables[lumaset::kMaxFormatLetters] = {};
  std::size_t variable = 0;
  for (std::size_t i = 0; i < command.count; ++i) {
    const substitute::Param& p = command[i];
    switch (p.letter) {
      case 'i': args.emplace_back(p.integer); break;
      case 'f': args.emplace_back(static_cast<double>(p.real)); break;
      case 's': args.emplace_back(p.name.data()); break;
      case 'v': args.emplace_back(&variables[variable++]); break;
      default: break;  // 'z' takes no argument
    }
  }
  const lumaset::Encoded encoded = lumaset::encodeCommand(lumaset::command(command.info->id), args);
  require(encoded.length == command.length);
  const std::uint8_t* ours = lumaset::commandBuffer.data();
  require(std::memcmp(ours, bytes, lumaset::kOpcodeSize) == 0);
  std::size_t at = lumaset::kOpcodeSize;
  for (std::size_t i = 0; i < command.count; ++i) {
    const substitute::Param& p = command[i];
    const std::size_t size = lumaset::encodedSize(p.letter);
    switch (p.letter) {
      case 'v': require(ours[at] == bytes[at]); break;  // the type byte; the slot is the encoder's
      case 'f':
        require(ours[at] == bytes[at]);
        if (std::isnan(p.real)) {
          float written;
          std::memcpy(&written, ours + at + 1, 4);
          require(std::isnan(written));
        } else {
          require(std::memcmp(ours + at + 1, bytes + at + 1, 4) == 0);
        }
        break;
      case 's': {
        const std::size_t length = std::strlen(p.name.data());
        require(std::memcmp(ours + at, bytes + at, length) == 0);
        for (std::size_t k = length; k < lumaset::kNameSize; ++k) require(ours[at + k] == 0);
        break;
      }
      default: require(std::memcmp(ours + at, bytes + at, size) == 0); break;
    }
    at += size;
  }
  require(at == command.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The host reads a command at most a command buffer long; behind the input are zeros.
  std::vector<std::uint8_t> space(data, data + size);
  space.resize(size + lumaset::kCommandBufferSize);
  NoSystem system(reinterpret_cast<std::uintptr_t>(space.data()));
  substitute::SubstituteHost host(system);
  HostScript* record = host.addRecord(0);
  for (std::size_t offset = 0; offset < size;) {
    // The decoder sees exactly the input's bytes, so that reading beyond them shows.
    std::vector<std::uint8_t> exact(data + offset, data + size);
    DecodedCommand command;
    std::string error;
    if (!substitute::decodeCommand(exact.data(), exact.size(), command, error)) {
      require(!error.empty() && error.find("at offset") != std::string::npos);
      break;
    }
    require(command.info != nullptr && command.length >= lumaset::kOpcodeSize && command.length <= exact.size());
    expectTheEncodersBytes(exact.data(), command);
    lumaset::setInstructionField(record, static_cast<std::uint32_t>(offset));
    host.processCommand(record);
    require(!host.failed());
    offset += command.length;
  }
  host.runFrame();
  return 0;
}
