#pragma once
// The fake host's image: the address range of the real host, from 0x401000 on, held by one large
// section of this executable, and the host code laid down in it at run time for one build. The
// addresses are the host's own facts, written out here apart from the system's tables, so that
// a wrong entry there shows up as a difference here.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "e2e/host_calls.h"

namespace e2e {

struct HostLayout {
  std::string_view name;
  std::uint8_t buildByte;     // at 0x608578
  std::uintptr_t stepSite;    // the end of the CALL in the interpreter's step loop
  std::uintptr_t shutdownSite;
  std::uintptr_t resetSite;
  std::uintptr_t textSite;    // the text lookup's entry + 5
  std::uintptr_t processCommand;  // what the step site's CALL reaches
  std::uintptr_t shutdownRoutine;
  std::uintptr_t freshStartRoutine;
  std::uintptr_t scriptSpaceBase;
  bool known;                 // one of the two builds the system is made for
};

inline constexpr std::uintptr_t kHostImageStart = 0x401000;
inline constexpr std::uintptr_t kHostImageSize = 0x440000;
inline constexpr std::uintptr_t kBuildByteAddress = 0x608578;

// The unknown build is a later one: every routine moved a little, the build byte is not build B's.
inline constexpr HostLayout kHostLayouts[] = {
    // name       byte  step      shutdown  reset     text      process   shutdown  fresh     script
    //                  site      site      site      site      command   routine   start     space base
    {"A",         0x00, 0x44FDBA, 0x49581C, 0x4A4E9B, 0x584F35, 0x44FBE0, 0x4A6E80, 0x450330, 0x821280, true},
    {"B",         0x81, 0x44FDBA, 0x49582C, 0x4A4EBB, 0x584F55, 0x44FBE0, 0x4A6EA0, 0x450330, 0x821288, true},
    {"unknown",   0x80, 0x44FDCA, 0x49583C, 0x4A4ECB, 0x584F65, 0x44FBF0, 0x4A6EC0, 0x450350, 0x821290, false},
};

inline bool inHostImage(std::uintptr_t address) {
  return address >= kHostImageStart && address < kHostImageStart + kHostImageSize;
}

// One way to make a known build's code differ from what the system expects, so that it must be
// left as it is. The spoiled code still does what the host's does.
//   site-bytes:N   site N's code is encoded differently: sites 1-3 CALL through a pointer
//                  (FF 15 addr32, six bytes ending at the site), site 4's entry has
//                  mov ebx,ecx as 89 CB
//   call-target:N  site N's CALL (1-3) leads to a JMP on to its routine
//   protect:N      the DLL's Nth VirtualProtect call fails, and so does every later call on the
//                  same range: 1-4 the changes to writable, 5-8 the restores (the last range
//                  first), each of which the DLL tries twice
// Attachment makes four ranges writable and gives each its protection back: eight calls, and no
// number past them has a call to refuse.
inline constexpr int kPatchingProtectCalls = 8;
struct HostSpoil {
  enum class Kind { siteBytes, callTarget, protect };
  Kind kind;
  int n;
};
// Nothing when the text names no spoil.
std::optional<HostSpoil> parseSpoil(std::string_view text);

const HostLayout* findHostLayout(std::string_view name);

// The host range really is where the host has it (a link-time placement).
bool hostImageInPlace();

// The host's entry points the harness calls, as the host's own code would reach the sites. A NOP
// before each CALL leaves room for the six-byte indirect CALL of a spoiled site.
inline std::uintptr_t stepCall(const HostLayout& l) { return l.stepSite - 6; }           // NOP; CALL; RET
inline std::uintptr_t shutdownEntry(const HostLayout& l) { return l.shutdownSite - 11; }  // PUSH; NOP; CALL; ...
inline std::uintptr_t freshStartEntry(const HostLayout& l) { return l.resetSite - 11; }
inline std::uintptr_t textLookupEntry(const HostLayout& l) { return l.textSite - 5; }
// What the shutdown and fresh-start entries push for their routines.
inline constexpr std::uint32_t kShutdownArgument = 0x5D0A11ED;
inline constexpr std::uint32_t kFreshStartArgument = 0xF2E54A27;

// Lays down the host code of one build, spoiled as asked, and leaves the range executable and
// read-only, as the host's code section is.
void layDownHost(const HostLayout& layout, const HostRoutines& routines, const std::optional<HostSpoil>& spoil);

std::vector<std::uint8_t> snapshotHost();

struct ChangedByte {
  std::uintptr_t address;
  std::uint8_t before;
  std::uint8_t after;
};
std::vector<ChangedByte> changesSince(const std::vector<std::uint8_t>& snapshot);

inline std::uint8_t hostByte(std::uintptr_t address) { return *reinterpret_cast<const std::uint8_t*>(address); }
std::uint32_t hostWord(std::uintptr_t address);

// The protection of every page of the host range, as VirtualQuery reports it.
std::vector<std::uint32_t> hostProtections();

}  // namespace e2e
