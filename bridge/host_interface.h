#pragma once
// What the system knows of the host game: the running-script record at the host's offsets, the
// addresses of the host routines it calls or continues into, and the calling convention of
// processCommand.
#include <cstddef>
#include <cstdint>
#include <cstring>

// The host's running-script record. The system never owns one; it reads and writes it only at
// the offsets below.
struct HostScript;

// processCommand takes its record in ECX with nothing on the stack. For a one-argument function
// fastcall is exactly that contract (thiscall would be too, but applies only to class members).
#if defined(__i386__)
#define LUMASET_HOST_THISCALL __attribute__((fastcall))
#else
#define LUMASET_HOST_THISCALL
#endif

namespace lumaset {

// Record layout (offsets are the host's):
//   0x10       u32  instruction field: offset of the next command from scriptSpaceBase;
//                   a twin holds its thread id here between commands
//   0x30 + 4k  u32  local slot k, carries the k-th variable of a command
//   0x79       u8   condition flag, set by conditional commands; zero is false
inline constexpr std::size_t kInstructionFieldOffset = 0x10;
inline constexpr std::size_t kLocalSlotsOffset = 0x30;
inline constexpr std::size_t kConditionFlagOffset = 0x79;

inline std::uint8_t* recordBytes(HostScript* record) { return reinterpret_cast<std::uint8_t*>(record); }

inline std::uint32_t instructionField(HostScript* record) {
  std::uint32_t value;
  std::memcpy(&value, recordBytes(record) + kInstructionFieldOffset, 4);
  return value;
}
inline void setInstructionField(HostScript* record, std::uint32_t value) {
  std::memcpy(recordBytes(record) + kInstructionFieldOffset, &value, 4);
}
inline std::uint32_t localSlot(HostScript* record, unsigned slot) {
  std::uint32_t value;
  std::memcpy(&value, recordBytes(record) + kLocalSlotsOffset + 4 * slot, 4);
  return value;
}
inline void setLocalSlot(HostScript* record, unsigned slot, std::uint32_t value) {
  std::memcpy(recordBytes(record) + kLocalSlotsOffset + 4 * slot, &value, 4);
}
inline std::uint8_t conditionFlag(HostScript* record) { return recordBytes(record)[kConditionFlagOffset]; }

using ProcessCommandFn = void(LUMASET_HOST_THISCALL*)(HostScript* record);

struct HostAddressTable {
  std::uintptr_t processCommand;        // executes one command of a record
  std::uintptr_t shutdownContinuation;  // former target of the CALL at site 2
  std::uintptr_t resetContinuation;     // former target of the CALL at site 3
  std::uintptr_t textResume;            // inside the text lookup, behind the patched bytes
  std::uintptr_t scriptSpaceBase;       // what instruction fields are relative to
};

inline constexpr HostAddressTable kBuildAAddresses{0x44FBE0, 0x4A6E80, 0x450330, 0x584F37, 0x821280};
inline constexpr HostAddressTable kBuildBAddresses{0x44FBE0, 0x4A6EA0, 0x450330, 0x584F57, 0x821288};

// Starts as build A; attachment overwrites it when it recognises another host.
extern HostAddressTable hostAddresses;

}  // namespace lumaset
