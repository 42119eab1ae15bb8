/*
 * Builds a small imitation of the host's machine code at the host's own absolute addresses, inside
 * a reserved 0x440000-byte section, and reports what later changes there. The layout supplies the
 * addresses; small writers emit the call sites, and jumps at the routine addresses lead on to the
 * harness's own functions. A requested spoil is applied over the finished code before the range
 * becomes read-only. A caller confirms the image's placement first, then lays the host down, takes
 * a snapshot and page protections, and compares against them once the DLL is loaded.
 */
#include "e2e/host_image.h"

#include <windows.h>

#include <charconv>
#include <cstring>

// Takes no bytes in the file; the image base and section placement are set at link time.
asm(".section .hostmem,\"bw\"\n"
    ".globl _hostmem\n"
    "_hostmem:\n"
    ".space 0x440000\n"
    ".text\n");
// The size must equal the .space above. 32-bit Windows puts an underscore before C names, so this
// refers to the label _hostmem.
extern "C" std::uint8_t hostmem[e2e::kHostImageSize];

namespace e2e {
namespace {

std::uint8_t* at(std::uintptr_t address) { return reinterpret_cast<std::uint8_t*>(address); }

void putWord(std::uintptr_t address, std::uint32_t value) { std::memcpy(at(address), &value, 4); }

void putRel32(std::uintptr_t address, std::uint8_t opcode, std::uintptr_t target) {
  *at(address) = opcode;
  // The displacement counts from the end of the five-byte instruction. Build A's step CALL at
  // 0x44FDB5 to 0x44FBE0 stores 0x44FBE0 - 0x44FDBA = 0xFFFFFE26, and unsigned wrap-around gives
  // the backward distance.
  putWord(address + 1, static_cast<std::uint32_t>(target - (address + 5)));
}
void putCall(std::uintptr_t address, std::uintptr_t target) { putRel32(address, 0xE8, target); }
void putJump(std::uintptr_t address, std::uintptr_t target) { putRel32(address, 0xE9, target); }

// NOP; CALL processCommand (ending at the site); RET
void putStepCaller(std::uintptr_t site, std::uintptr_t processCommand) {
  *at(site - 6) = 0x90;
  putCall(site - 5, processCommand);
  *at(site) = 0xC3;
}

// PUSH argument; NOP; CALL routine (ending at the site); ADD ESP,4; RET
void putLifecycleCaller(std::uintptr_t site, std::uint32_t argument, std::uintptr_t routine) {
  // Five bytes of PUSH, one NOP and five of CALL come before the site: build A's shutdown site
  // 0x49581C has its entry at 0x495811.
  const std::uintptr_t entry = site - 11;
  *at(entry) = 0x68;
  putWord(entry + 1, argument);
  *at(site - 6) = 0x90;
  putCall(site - 5, routine);
  const std::uint8_t tail[] = {0x83, 0xC4, 0x04, 0xC3};
  std::memcpy(at(site), tail, sizeof tail);
}

// push ebx; push ebp; mov ebx,ecx; sub esp,0x40, and the rest of the routine behind them.
void putTextLookup(std::uintptr_t site, std::uintptr_t rest) {
  const std::uint8_t entry[] = {0x53, 0x55, 0x8B, 0xD9, 0x83, 0xEC, 0x40};
  std::memcpy(at(site - 5), entry, sizeof entry);
  // The seven entry bytes run from site - 5 to site + 1, so the jump starts right behind them and
  // stays clear of the bytes a patch replaces.
  putJump(site + 2, rest);
}

// Where the spoiled code keeps what it adds: the pointers the indirect CALLs go through, and
// the JMPs the CALLs of a spoiled target lead to. Nothing else lies there.
constexpr std::uintptr_t kSpoilArea = 0x7F0000;
std::uintptr_t callPointer(int site) { return kSpoilArea + 4 * (site - 1); }
// Detours start at 0x7F0010, past the three pointers, which end at 0x7F000B.
std::uintptr_t detour(int site) { return kSpoilArea + 0x10 * site; }

struct SiteCall {
  std::uintptr_t site;
  std::uintptr_t routine;
};
SiteCall siteCall(const HostLayout& l, int site) {
  // Row order is the site numbering, 1 to 3. Site 4 has no row, so spoilHost must handle it before
  // asking here.
  const SiteCall calls[] = {{l.stepSite, l.processCommand}, {l.shutdownSite, l.shutdownRoutine},
                            {l.resetSite, l.freshStartRoutine}};
  return calls[site - 1];
}

void spoilHost(const HostLayout& l, const HostSpoil& spoil) {
  if (spoil.kind == HostSpoil::Kind::siteBytes && spoil.n == 4) {
    const std::uint8_t movEbxEcx[] = {0x89, 0xCB};
    std::memcpy(at(textLookupEntry(l) + 2), movEbxEcx, sizeof movEbxEcx);
  } else if (spoil.kind == HostSpoil::Kind::siteBytes) {
    const SiteCall call = siteCall(l, spoil.n);
    putWord(callPointer(spoil.n), static_cast<std::uint32_t>(call.routine));
    *at(call.site - 6) = 0xFF;  // CALL [callPointer]
    *at(call.site - 5) = 0x15;
    // An indirect CALL takes the pointer's absolute address, not a displacement. It fills the NOP
    // and the old CALL exactly, so the return address is still the site.
    putWord(call.site - 4, static_cast<std::uint32_t>(callPointer(spoil.n)));
  } else if (spoil.kind == HostSpoil::Kind::callTarget) {
    const SiteCall call = siteCall(l, spoil.n);
    // JMP pushes nothing, so the routine still returns straight to the site.
    putJump(detour(spoil.n), call.routine);
    putCall(call.site - 5, detour(spoil.n));
  }
}

}  // namespace

const HostLayout* findHostLayout(std::string_view name) {
  for (const HostLayout& layout : kHostLayouts)
    if (layout.name == name) return &layout;
  return nullptr;
}

std::optional<HostSpoil> parseSpoil(std::string_view text) {
  struct Named {
    std::string_view prefix;
    HostSpoil::Kind kind;
    int highest;
  };
  const Named kinds[] = {{"site-bytes:", HostSpoil::Kind::siteBytes, 4},
                         {"call-target:", HostSpoil::Kind::callTarget, 3},
                         {"protect:", HostSpoil::Kind::protect, kPatchingProtectCalls}};
  for (const Named& k : kinds) {
    if (!text.starts_with(k.prefix)) continue;
    const std::string_view digits = text.substr(k.prefix.size());
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Requiring the whole text to be consumed refuses "3x"; an empty or overflowing number comes
    // back as an error. "call-target:4" parses but exceeds its limit of 3.
    if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > k.highest) return std::nullopt;
    return HostSpoil{k.kind, n};
  }
  return std::nullopt;
}

bool hostImageInPlace() { return reinterpret_cast<std::uintptr_t>(hostmem) == kHostImageStart; }

void layDownHost(const HostLayout& l, const HostRoutines& r, const std::optional<HostSpoil>& spoil) {
  static_assert(kHostImageStart + kHostImageSize > 0x821290, "the image covers every host address used");
  DWORD old = 0;
  VirtualProtect(hostmem, kHostImageSize, PAGE_EXECUTE_READWRITE, &old);
  *at(kBuildByteAddress) = l.buildByte;
  putJump(l.processCommand, r.processCommand);
  putStepCaller(l.stepSite, l.processCommand);
  putLifecycleCaller(l.shutdownSite, kShutdownArgument, l.shutdownRoutine);
  putLifecycleCaller(l.resetSite, kFreshStartArgument, l.freshStartRoutine);
  putJump(l.shutdownRoutine, r.shutdownRoutine);
  putJump(l.freshStartRoutine, r.freshStartRoutine);
  putTextLookup(l.textSite, r.textLookupRest);
  // Spoiling overwrites bytes of the finished callers and text entry, so it has to follow them. A
  // protect spoil changes no bytes here.
  if (spoil) spoilHost(l, *spoil);
  VirtualProtect(hostmem, kHostImageSize, PAGE_EXECUTE_READ, &old);
  FlushInstructionCache(GetCurrentProcess(), hostmem, kHostImageSize);
}

std::vector<std::uint8_t> snapshotHost() { return {hostmem, hostmem + kHostImageSize}; }

std::vector<ChangedByte> changesSince(const std::vector<std::uint8_t>& snapshot) {
  std::vector<ChangedByte> changes;
  // The snapshot must be as long as the image, as snapshotHost makes it.
  for (std::size_t i = 0; i < kHostImageSize; ++i)
    if (hostmem[i] != snapshot[i]) changes.push_back({kHostImageStart + i, snapshot[i], hostmem[i]});
  return changes;
}

std::uint32_t hostWord(std::uintptr_t address) {
  std::uint32_t value;
  // Copied bytewise because operands may be unaligned, such as the one at 0x44FDB6.
  std::memcpy(&value, at(address), 4);
  return value;
}

std::vector<std::uint32_t> hostProtections() {
  constexpr std::uintptr_t kPage = 0x1000;
  std::vector<std::uint32_t> pages;
  // One entry per page, even where neighbours share a region, lets callers index by (address -
  // start) / 0x1000; the image gives 1088 entries.
  for (std::uintptr_t page = kHostImageStart; page < kHostImageStart + kHostImageSize; page += kPage) {
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(at(page), &region, sizeof region);
    pages.push_back(region.Protect);
  }
  return pages;
}

}  // namespace e2e
