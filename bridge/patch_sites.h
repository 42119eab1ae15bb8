#pragma once
// Where the system hooks into the host's code, for each host build it knows, and the host code it
// expects to find there before it writes a single byte.
//
// A site is the address of the instruction that follows the patched one, so a rel32 displacement
// is simply target - site. What stands at each site, and what attachment writes:
//
//   sites 1-3   site-5: E8 rel32             CALL of the host routine the site is known to
//                                            reach; only the 4 displacement bytes at site-4
//                                            are rewritten, to hook - site
//   site 4      site-5: 53 55 8B D9 83 EC 40  entry of the host's text lookup, rewritten to
//                       E9 rel32 90 90        JMP hook (rel32 = hook - site), NOP, NOP
//
// Attachment patches all four sites or none, in three steps: every site is checked; every
// range to be written is made writable; only then are the four patches written. A host whose
// code differs anywhere, or a range whose protection cannot be changed, leaves the host as it
// was, protections included. A protection that cannot be given back, even at a second try,
// leaves that range writable; the report names it.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/host_interface.h"
#include "platform/platform.h"

// The text lookup's first seven bytes: push ebx; push ebp; mov ebx,ecx; sub esp,0x40. The text
// hook replays them before it resumes the host routine, so its code is assembled from this list.
#define LUMASET_TEXT_LOOKUP_ENTRY 0x53, 0x55, 0x8B, 0xD9, 0x83, 0xEC, 0x40

namespace lumaset {

// One address per hooked place, in the order attachment patches them.
struct HookPoints {
  std::uintptr_t scriptStep;
  std::uintptr_t scriptShutdown;
  std::uintptr_t scriptReset;
  std::uintptr_t textLookup;
};

struct HostBuild {
  HostAddressTable addresses;
  HookPoints sites;
  char name;  // 'A' or 'B', as the user knows the build
};

//                                              step      shutdown  reset     text
inline constexpr HostBuild kBuildA{kBuildAAddresses, {0x44FDBA, 0x49581C, 0x4A4E9B, 0x584F35}, 'A'};
inline constexpr HostBuild kBuildB{kBuildBAddresses, {0x44FDBA, 0x49582C, 0x4A4EBB, 0x584F55}, 'B'};

// The one byte that tells the builds apart: 0x81 is build B, anything else build A.
inline constexpr std::uintptr_t kBuildByteAddress = 0x608578;
inline constexpr std::uint8_t kBuildBByte = 0x81;

inline constexpr std::uint8_t kCallOpcode = 0xE8;
inline constexpr std::uint8_t kJumpOpcode = 0xE9;
inline constexpr std::uint8_t kNop = 0x90;
inline constexpr std::size_t kRel32InstructionSize = 5;
inline constexpr std::array<std::uint8_t, 7> kTextLookupEntry{LUMASET_TEXT_LOOKUP_ENTRY};

// The jump and its two NOPs cover exactly the replayed bytes, and the text resume address lies
// right behind them.
static_assert(kTextLookupEntry.size() == kRel32InstructionSize + 2);
static_assert(kBuildA.addresses.textResume == kBuildA.sites.textLookup + 2);
static_assert(kBuildB.addresses.textResume == kBuildB.sites.textLookup + 2);

constexpr const HostBuild& recogniseBuild(std::uint8_t buildByte) {
  return buildByte == kBuildBByte ? kBuildB : kBuildA;
}

// One write of the attachment: size bytes at address.
struct PatchWrite {
  std::uintptr_t address;
  std::size_t size;
  std::array<std::uint8_t, kTextLookupEntry.size()> bytes;
};
using PatchPlan = std::array<PatchWrite, 4>;

constexpr std::uint32_t rel32(std::uintptr_t target, std::uintptr_t site) {
  return static_cast<std::uint32_t>(target - site);
}

constexpr PatchWrite displacementWrite(std::uintptr_t site, std::uintptr_t hook) {
  const std::uint32_t d = rel32(hook, site);
  return {site - 4, 4, {std::uint8_t(d), std::uint8_t(d >> 8), std::uint8_t(d >> 16), std::uint8_t(d >> 24)}};
}

constexpr PatchWrite textJumpWrite(std::uintptr_t site, std::uintptr_t hook) {
  const std::uint32_t d = rel32(hook, site);
  return {site - kRel32InstructionSize,
          kTextLookupEntry.size(),
          {kJumpOpcode, std::uint8_t(d), std::uint8_t(d >> 8), std::uint8_t(d >> 16), std::uint8_t(d >> 24), kNop, kNop}};
}

// The four writes, in the order they are made.
constexpr PatchPlan planPatches(const HookPoints& sites, const HookPoints& hooks) {
  return {displacementWrite(sites.scriptStep, hooks.scriptStep),
          displacementWrite(sites.scriptShutdown, hooks.scriptShutdown),
          displacementWrite(sites.scriptReset, hooks.scriptReset),
          textJumpWrite(sites.textLookup, hooks.textLookup)};
}

// Host memory as attachment sees it: the byte at an address, or nothing when it cannot be read.
template <typename Read>
concept HostByteReader = requires(Read read, std::uintptr_t address) {
  { read(address) } -> std::same_as<std::optional<std::uint8_t>>;
};

template <HostByteReader Read>
constexpr std::optional<std::uint32_t> readWord(Read& read, std::uintptr_t address) {
  std::uint32_t word = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const std::optional<std::uint8_t> byte = read(address + i);
    if (!byte) return std::nullopt;
    word |= std::uint32_t{*byte} << (8 * i);
  }
  return word;
}

// A CALL rel32 that ends at the site and leads to the target.
template <HostByteReader Read>
constexpr bool callLeadsTo(Read& read, std::uintptr_t site, std::uintptr_t target) {
  if (read(site - kRel32InstructionSize) != kCallOpcode) return false;
  return readWord(read, site - 4) == rel32(target, site);
}

template <HostByteReader Read>
constexpr bool textLookupEntryAt(Read& read, std::uintptr_t entry) {
  for (std::size_t i = 0; i < kTextLookupEntry.size(); ++i)
    if (read(entry + i) != kTextLookupEntry[i]) return false;
  return true;
}

// Where a host differs from the build its build byte names, in the order the sites are checked;
// attachment reports the first one found.
enum class HostMismatch : std::uint8_t {
  none,
  buildByteUnreadable,
  stepCall,      // site 1's CALL does not lead to processCommand
  shutdownCall,  // site 2's CALL does not lead to the shutdown routine
  resetCall,     // site 3's CALL does not lead to the fresh-start routine
  textLookup,    // the text lookup does not begin with its seven known bytes
  unreadable,    // a byte the checks read cannot be read: nothing is mapped there, or the query failed
};

struct HostCheck {
  const HostBuild* build;  // the build the byte names; nullptr when the byte cannot be read
  HostMismatch mismatch;
  std::uintptr_t unreadableAt = 0;  // for HostMismatch::unreadable
};

// The first place where the host is not the code the hooks were made for. The step site's CALL
// reaches processCommand with the record in ECX: the contract the step hook takes over.
template <HostByteReader Read>
constexpr HostMismatch firstMismatch(const HostBuild& build, Read& read) {
  if (!callLeadsTo(read, build.sites.scriptStep, build.addresses.processCommand)) return HostMismatch::stepCall;
  if (!callLeadsTo(read, build.sites.scriptShutdown, build.addresses.shutdownContinuation))
    return HostMismatch::shutdownCall;
  if (!callLeadsTo(read, build.sites.scriptReset, build.addresses.resetContinuation)) return HostMismatch::resetCall;
  if (!textLookupEntryAt(read, build.sites.textLookup - kRel32InstructionSize)) return HostMismatch::textLookup;
  return HostMismatch::none;
}

// Every check stops at the first byte that differs, so a byte that cannot be read is the one
// that made its check fail.
template <HostByteReader Read>
constexpr HostCheck checkHost(Read read) {
  const std::optional<std::uint8_t> buildByte = read(kBuildByteAddress);
  if (!buildByte) return {nullptr, HostMismatch::buildByteUnreadable};
  const HostBuild& build = recogniseBuild(*buildByte);
  std::optional<std::uintptr_t> unreadable;
  auto noting = [&read, &unreadable](std::uintptr_t address) {
    const std::optional<std::uint8_t> value = read(address);
    if (!value && !unreadable) unreadable = address;
    return value;
  };
  const HostMismatch mismatch = firstMismatch(build, noting);
  if (mismatch != HostMismatch::none && unreadable) return {&build, HostMismatch::unreadable, *unreadable};
  return {&build, mismatch};
}

template <HostByteReader Read>
constexpr bool hostCodeMatches(const HostBuild& build, Read read) {
  return firstMismatch(build, read) == HostMismatch::none;
}

// The build to patch, or nothing for a host that is neither build.
template <HostByteReader Read>
constexpr const HostBuild* buildToPatch(Read read) {
  const HostCheck check = checkHost(read);
  return check.mismatch == HostMismatch::none ? check.build : nullptr;
}

// The host's code as attachment changes it, in the host process or in a test:
//   protect(write, protection)  changes the protection of the write's range and answers the old
//                               one, or nothing when the change failed
//   write(write)                copies the write's bytes into place
//   flush(write)                makes the new code visible to the processor
//   protection(write)           the protection the range has now, or nothing when it cannot be told
template <typename Code>
concept HostCodeAccess = requires(Code& code, const PatchWrite& write, std::uint32_t protection) {
  { code.protect(write, protection) } -> std::same_as<std::optional<std::uint32_t>>;
  { code.protection(write) } -> std::same_as<std::optional<std::uint32_t>>;
  code.write(write);
  code.flush(write);
};

using ProtectionList = std::array<std::uint32_t, std::tuple_size_v<PatchPlan>>;

// What attachment did to the host's code. Nothing is written unless every range was made writable
// first; a range whose protection could not be given back, even at a second try, stays writable,
// and is named so that the report can say so.
struct PatchResult {
  bool patched = false;
  std::size_t refusedRange = 0;  // when nothing was patched: the range that could not be made writable
  ProtectionList wanted{};       // each range's protection before attachment, as its change answered it
  std::uint8_t stayedWritable = 0;  // bit i: range i stayed writable instead of wanted[i]
  ProtectionList stayedAt{};        // for such a range, the protection it has (the system may report
                                    // a writable image page as copy-on-write)

  bool keptWritable(std::size_t range) const { return (stayedWritable >> range & 1u) != 0; }
};
static_assert(std::tuple_size_v<PatchPlan> <= 8, "one bit of stayedWritable a range");

// Gives a range its old protection back, trying once more when the change is refused. False when
// both tries were refused: the range is then still writable.
template <HostCodeAccess Code>
constexpr bool restoreProtection(Code& code, const PatchWrite& write, std::uint32_t old) {
  return code.protect(write, old).has_value() || code.protect(write, old).has_value();
}

// Undoes the first count protection changes, the last one first: when two ranges share a page,
// the second change found the page already writable, so only the first change's old protection
// is the page's own. A range whose old protection was writable already stays as it should even
// when its restore is refused.
template <HostCodeAccess Code>
constexpr void restoreProtections(Code& code, const PatchPlan& plan, PatchResult& result, std::size_t count) {
  while (count > 0) {
    --count;
    const std::uint32_t old = result.wanted[count];
    if (restoreProtection(code, plan[count], old) || old == platform::kPageExecuteReadWrite) continue;
    result.stayedWritable |= static_cast<std::uint8_t>(1u << count);
    result.stayedAt[count] = code.protection(plan[count]).value_or(platform::kPageExecuteReadWrite);
  }
}

// Makes every range of the plan writable, or none: after a failed change the earlier ones are
// undone. Answers how many ranges were made writable: all of them, or the index of the refused one.
template <HostCodeAccess Code>
constexpr std::size_t makeAllWritable(Code& code, const PatchPlan& plan, PatchResult& result) {
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const std::optional<std::uint32_t> was = code.protect(plan[i], platform::kPageExecuteReadWrite);
    if (!was) {
      restoreProtections(code, plan, result, i);
      return i;
    }
    result.wanted[i] = *was;
  }
  return plan.size();
}

// Writes the whole plan once every range is writable, then gives each range its old protection
// back and flushes the new code. Nothing is written when a range could not be made writable;
// refusedRange then tells which.
template <HostCodeAccess Code>
constexpr PatchResult applyPatches(Code& code, const PatchPlan& plan) {
  PatchResult result;
  const std::size_t writable = makeAllWritable(code, plan, result);
  if (writable < plan.size()) {
    result.refusedRange = writable;
    return result;
  }
  for (const PatchWrite& write : plan) code.write(write);
  result.patched = true;
  restoreProtections(code, plan, result, plan.size());
  for (const PatchWrite& write : plan) code.flush(write);
  return result;
}

}  // namespace lumaset
