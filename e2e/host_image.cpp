#include "e2e/host_image.h"

#include <windows.h>

#include <cstring>

// Takes no bytes in the file; the image base and section placement are set at link time.
asm(".section .hostmem,\"bw\"\n"
    ".globl _hostmem\n"
    "_hostmem:\n"
    ".space 0x440000\n"
    ".text\n");
extern "C" std::uint8_t hostmem[e2e::kHostImageSize];

namespace e2e {
namespace {

std::uint8_t* at(std::uintptr_t address) { return reinterpret_cast<std::uint8_t*>(address); }

void putWord(std::uintptr_t address, std::uint32_t value) { std::memcpy(at(address), &value, 4); }

void putRel32(std::uintptr_t address, std::uint8_t opcode, std::uintptr_t target) {
  *at(address) = opcode;
  putWord(address + 1, static_cast<std::uint32_t>(target - (address + 5)));
}
void putCall(std::uintptr_t address, std::uintptr_t target) { putRel32(address, 0xE8, target); }
void putJump(std::uintptr_t address, std::uintptr_t target) { putRel32(address, 0xE9, target); }

// PUSH argument; CALL routine (ending at the site); ADD ESP,4; RET
void putLifecycleCaller(std::uintptr_t site, std::uint32_t argument, std::uintptr_t routine) {
  const std::uintptr_t entry = site - 10;
  *at(entry) = 0x68;
  putWord(entry + 1, argument);
  putCall(site - 5, routine);
  const std::uint8_t tail[] = {0x83, 0xC4, 0x04, 0xC3};
  std::memcpy(at(site), tail, sizeof tail);
}

// push ebx; push ebp; mov ebx,ecx; sub esp,0x40, and the rest of the routine behind them.
void putTextLookup(std::uintptr_t site, std::uintptr_t rest) {
  const std::uint8_t entry[] = {0x53, 0x55, 0x8B, 0xD9, 0x83, 0xEC, 0x40};
  std::memcpy(at(site - 5), entry, sizeof entry);
  putJump(site + 2, rest);
}

}  // namespace

const HostLayout* findHostLayout(std::string_view name) {
  for (const HostLayout& layout : kHostLayouts)
    if (layout.name == name) return &layout;
  return nullptr;
}

bool hostImageInPlace() { return reinterpret_cast<std::uintptr_t>(hostmem) == kHostImageStart; }

void layDownHost(const HostLayout& l, const HostRoutines& r) {
  static_assert(kHostImageStart + kHostImageSize > 0x821290, "the image covers every host address used");
  DWORD old = 0;
  VirtualProtect(hostmem, kHostImageSize, PAGE_EXECUTE_READWRITE, &old);
  *at(kBuildByteAddress) = l.buildByte;
  putJump(kProcessCommandAddress, r.processCommand);
  putJump(kHostStepRoutineAddress, r.hostStep);
  putCall(stepCall(l), kHostStepRoutineAddress);
  *at(l.stepSite) = 0xC3;
  putLifecycleCaller(l.shutdownSite, kShutdownArgument, l.shutdownRoutine);
  putLifecycleCaller(l.resetSite, kFreshStartArgument, l.freshStartRoutine);
  putJump(l.shutdownRoutine, r.shutdownRoutine);
  putJump(l.freshStartRoutine, r.freshStartRoutine);
  putTextLookup(l.textSite, r.textLookupRest);
  VirtualProtect(hostmem, kHostImageSize, PAGE_EXECUTE_READ, &old);
  FlushInstructionCache(GetCurrentProcess(), hostmem, kHostImageSize);
}

std::vector<std::uint8_t> snapshotHost() { return {hostmem, hostmem + kHostImageSize}; }

std::vector<ChangedByte> changesSince(const std::vector<std::uint8_t>& snapshot) {
  std::vector<ChangedByte> changes;
  for (std::size_t i = 0; i < kHostImageSize; ++i)
    if (hostmem[i] != snapshot[i]) changes.push_back({kHostImageStart + i, snapshot[i], hostmem[i]});
  return changes;
}

std::uint32_t hostWord(std::uintptr_t address) {
  std::uint32_t value;
  std::memcpy(&value, at(address), 4);
  return value;
}

}  // namespace e2e
