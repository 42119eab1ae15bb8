// Attachment inside the host game: DllMain patches the four sites, and the entry stubs below
// turn the host's register-level calls into calls of the system's C++ logic.
//
// The stubs are naked functions in AT&T syntax. They reach the C++ logic through the entry
// functions with fixed assembler names below (plain cdecl, one stack argument at most), and the
// host through the HostAddressTable: an indirect jump through its entries stays right wherever
// the DLL is loaded, where a direct jump to a fixed host address would be encoded relative to
// the DLL.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <optional>

#include "bridge/attach.h"
#include "bridge/custom_texts.h"
#include "bridge/hooks.h"
#include "bridge/patch_sites.h"
#include "bridge/report.h"
#include "bridge/scheduler.h"
#include "platform/platform.h"

#define LUMASET_STRINGIFY_(...) #__VA_ARGS__
#define LUMASET_STRINGIFY(...) LUMASET_STRINGIFY_(__VA_ARGS__)

// The stubs read hostAddresses by its assembler name; a rename breaks the link, not the host.
#define LUMASET_HOST_ADDRESSES "__ZN7lumaset13hostAddressesE"
static_assert(offsetof(lumaset::HostAddressTable, shutdownContinuation) == 4);
static_assert(offsetof(lumaset::HostAddressTable, resetContinuation) == 8);
static_assert(offsetof(lumaset::HostAddressTable, textResume) == 12);

namespace lumaset {
namespace {

// The host's stack may be aligned to 4 bytes only.
#define LUMASET_FROM_HOST [[gnu::used, gnu::force_align_arg_pointer]]

LUMASET_FROM_HOST void stepFromHost(HostScript* record) asm("lumaset_step_from_host");
LUMASET_FROM_HOST void shutdownFromHost() asm("lumaset_shutdown_from_host");
LUMASET_FROM_HOST void resetFromHost() asm("lumaset_reset_from_host");
LUMASET_FROM_HOST const char16_t* customTextFromHost(const char* key) asm("lumaset_custom_text_from_host");

void stepFromHost(HostScript* record) { onScriptStep(record); }
void shutdownFromHost() { onScriptShutdown(); }
void resetFromHost() { onScriptReset(); }
const char16_t* customTextFromHost(const char* key) { return lookupCustomText(key); }

}  // namespace

namespace hook {

// CALL at site 1. ECX: the record whose step is due; no stack arguments. Returns 1 in EAX with a
// near return and keeps EBX, ESI, EDI and EBP (the entry function is cdecl); the host routine the
// CALL used to reach is never entered.
[[gnu::naked]] void onScriptStep() {
  asm("pushl %ecx\n\t"
      "call lumaset_step_from_host\n\t"
      "addl $4, %esp\n\t"
      "movl $1, %eax\n\t"
      "ret");
}

// CALL at site 2. Jumps on into the host's shutdown routine with the stack exactly as the CALL
// left it. The eight general registers are kept as well: the routine may take more from its
// caller than its stack arguments.
[[gnu::naked]] void onScriptShutdown() {
  asm("pushal\n\t"
      "call lumaset_shutdown_from_host\n\t"
      "popal\n\t"
      "jmp *" LUMASET_HOST_ADDRESSES "+4");
}

// CALL at site 3. Keeps all eight general registers around the reset logic (which does nothing
// while the scripts are not started) and jumps on into the host's fresh-start routine with the
// stack unchanged.
[[gnu::naked]] void onScriptReset() {
  asm("pushal\n\t"
      "call lumaset_reset_from_host\n\t"
      "popal\n\t"
      "jmp *" LUMASET_HOST_ADDRESSES "+8");
}

// JMP at the entry of the host's text lookup, so the host caller's state: ECX the text object,
// [esp] the return address, [esp+4] the key. A key beginning with '!' is answered here, EAX the
// text, removing the one stack argument. Any other key goes to the host routine: its replaced
// entry bytes run here (they hold nothing relative to EIP) and it resumes behind them.
[[gnu::naked]] void onTextLookup() {
  asm("pushl %eax\n\t"
      "movl 8(%esp), %eax\n\t"
      "cmpb $0x21, (%eax)\n\t"
      "popl %eax\n\t"
      "jne 1f\n\t"
      "pushl 4(%esp)\n\t"
      "call lumaset_custom_text_from_host\n\t"
      "addl $4, %esp\n\t"
      "ret $4\n"
      "1:\n\t"
      ".byte " LUMASET_STRINGIFY(LUMASET_TEXT_LOOKUP_ENTRY) "\n\t"
      "jmp *" LUMASET_HOST_ADDRESSES "+12");
}

}  // namespace hook

namespace {

bool isReadable(DWORD protection) {
  if ((protection & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return false;
  constexpr DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (protection & readable) != 0;
}

// An unknown executable need not have anything mapped where the sites would be.
std::optional<std::uint8_t> readHostByte(std::uintptr_t address) {
  const auto* at = reinterpret_cast<const volatile std::uint8_t*>(address);
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(const_cast<const std::uint8_t*>(at), &region, sizeof region) == 0) return std::nullopt;
  if (region.State != MEM_COMMIT || !isReadable(region.Protect)) return std::nullopt;
  return *at;
}

// The host's code in this process, changed through the kernel's protection services.
struct LiveHostCode {
  static void* at(const PatchWrite& write) { return reinterpret_cast<void*>(write.address); }
  std::optional<std::uint32_t> protect(const PatchWrite& write, std::uint32_t protection) {
    return platform::changeProtection(at(write), write.size, protection);
  }
  void write(const PatchWrite& write) { std::memcpy(at(write), write.bytes.data(), write.size); }
  void flush(const PatchWrite& write) { platform::flushInstructionCache(at(write), write.size); }
  static std::optional<std::uint32_t> protection(const PatchWrite& write) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(at(write), &region, sizeof region) == 0) return std::nullopt;
    return region.Protect;
  }
};

HookPoints hookEntries() {
  return {reinterpret_cast<std::uintptr_t>(&hook::onScriptStep), reinterpret_cast<std::uintptr_t>(&hook::onScriptShutdown),
          reinterpret_cast<std::uintptr_t>(&hook::onScriptReset), reinterpret_cast<std::uintptr_t>(&hook::onTextLookup)};
}

}  // namespace

// Patches all four sites, or nothing: not when the host is neither known build, nor when a range
// cannot be made writable. A range whose protection cannot be given back stays writable and is
// named in the report. The table is set before the first byte is written, as the hooks read
// it once a patch is in place; without the patches nothing reads it.
// Says what it did either way, through the debug-output channel.
void attachToHost() {
  ReportText text;
  const HostCheck check = checkHost(&readHostByte);
  if (check.mismatch != HostMismatch::none) {
    describeUnknownHost(check, text);
    return say(text);
  }
  hostAddresses = check.build->addresses;
  LiveHostCode code;
  const PatchPlan plan = planPatches(check.build->sites, hookEntries());
  const PatchResult result = applyPatches(code, plan);
  describePatching(*check.build, plan, result, text);
  // Made here, outside every step, for the first run's threads; nothing waits for them, so the
  // loader's lock held meanwhile only delays their start.
  if (result.patched) prepareStandbyThreads();
  say(text);
}

}  // namespace lumaset
