#include "e2e/dll_imports.h"

#include <winternl.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "e2e/host_calls.h"
#include "e2e/run_guard.h"
#include "stage/stage_lines.h"
#include "substitute/substitute_host.h"

namespace e2e {
namespace {

// The loader's notification that a DLL is mapped and its imports resolved; it comes before the
// DLL's entry point is called.
struct LoadedNotification {
  // Only baseName and base are read, but the loader fixes the layout, so the other fields must
  // stay to keep the offsets right.
  ULONG flags;
  const UNICODE_STRING* fullName;
  const UNICODE_STRING* baseName;
  void* base;
  ULONG size;
};
constexpr ULONG kDllLoaded = 1;
using NotificationFn = VOID(NTAPI*)(ULONG reason, const LoadedNotification* data, PVOID context);
using RegisterFn = LONG(NTAPI*)(ULONG flags, NotificationFn notification, PVOID context, PVOID* cookie);
using UnregisterFn = LONG(NTAPI*)(PVOID cookie);

// Never destroyed: the DLL's threads may still call in while the process exits. Made on first
// use: loaded by lumaset-takes --launch, the DLL calls in before the C runtime has started, and
// so before any object of this program's is constructed.
std::mutex& protectMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}
std::vector<ProtectCall>& protectCalls() {
  static std::vector<ProtectCall>& calls = *new std::vector<ProtectCall>;
  return calls;
}
std::vector<std::string>& reports() {  // under protectMutex too
  static std::vector<std::string>& lines = *new std::vector<std::string>;
  return lines;
}
int refusedProtectCall = 0;
std::optional<std::uintptr_t> refusedRange;  // once the refused call has come

std::array<std::atomic<std::uint64_t>, kImports> calls{};
std::optional<ImportFailure> armedFailure;  // set before the DLL is loaded, read only after
std::atomic<bool> failureHappened{false};
Desktop desktop;  // set before the DLL is loaded, read only after

// Counts the call; true when it is the one to fail.
bool failsNow(Import import) {
  // fetch_add gives the count before this call, so adding 1 numbers the calls from 1. Two threads
  // never get the same number, so just one call can match: with n = 3 the third call gets 2 + 1 =
  // 3 and fails, the fourth gets 4 and passes.
  const std::uint64_t n = calls[static_cast<std::size_t>(import)].fetch_add(1) + 1;
  if (!armedFailure || armedFailure->import != import || armedFailure->n != n) return false;
  failureHappened = true;
  return true;
}

SHORT WINAPI scriptedKeyState(int virtualKey) {
  if (failsNow(Import::GetAsyncKeyState)) return 0;
  if (desktop.keys) return GetAsyncKeyState(virtualKey);
  substitute::SubstituteHost* host = activeHost();
  return host == nullptr ? 0 : host->keyState(virtualKey);
}

// The active host hears every line, as the simulator's does; the report's lines are kept too,
// the stage's (one each time it acts on keys) are not. On the desktop every line goes on to
// Windows' own debug output as well, for a listener in another process.
VOID WINAPI keptDebugOutput(LPCSTR text) {
  if (failsNow(Import::OutputDebugStringA)) return;
  const std::string_view line = text == nullptr ? "" : text;
  if (substitute::SubstituteHost* host = activeHost()) host->said(text == nullptr ? "" : text);
  if (desktop.debugOutput) OutputDebugStringA(text);
  if (line.starts_with(lumaset::stage_lines::kPrefix)) return;
  std::lock_guard lock(protectMutex());
  reports().emplace_back(line);
}

// The refused call's range stays refused, as a kernel that refuses a range once would refuse it
// again.
BOOL WINAPI recordedVirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool refused = failsNow(Import::VirtualProtect);
  {
    std::lock_guard lock(protectMutex());
    if (static_cast<int>(protectCalls().size()) + 1 == refusedProtectCall) refusedRange = at;
    refused = refused || refusedRange == at;
    protectCalls().push_back({at, size, protection, refused});
  }
  if (!refused) return VirtualProtect(address, size, protection, old);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

HANDLE WINAPI failingCreateEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!failsNow(Import::CreateEventA)) return CreateEventA(security, manualReset, initialState, name);
  SetLastError(ERROR_NO_SYSTEM_RESOURCES);
  return nullptr;
}

BOOL WINAPI failingSetEvent(HANDLE event) {
  // A failed call leaves the event as it was, so a thread waiting on it is not woken.
  if (!failsNow(Import::SetEvent)) return SetEvent(event);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD WINAPI failingWait(HANDLE handle, DWORD timeoutMs) {
  // A failed wait returns without using up any of timeoutMs.
  if (!failsNow(Import::WaitForSingleObject)) return WaitForSingleObject(handle, timeoutMs);
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE WINAPI failingCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE entry,
                                  LPVOID parameter, DWORD flags, LPDWORD id) {
  // When it fails, no thread is made and id is not written.
  if (!failsNow(Import::CreateThread)) return createStampedThread(security, stack, entry, parameter, flags, id);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

BOOL WINAPI failingTerminateThread(HANDLE thread, DWORD code) {
  if (!failsNow(Import::TerminateThread)) return TerminateThread(thread, code);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

SIZE_T WINAPI failingVirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
  // A failed query leaves info unwritten; the 0 returned is the caller's only sign of that besides
  // the last error.
  if (!failsNow(Import::VirtualQuery)) return VirtualQuery(address, info, size);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// The C library's, which the DLL's allocation functions call for every object it makes.
void* __cdecl failingMalloc(std::size_t size) {
  // free is not taken over, so a block made here and freed by the DLL needs both to share one C
  // library.
  if (failsNow(Import::malloc)) return nullptr;
  return std::malloc(size);
}

struct Takeover {
  const char* name;
  DWORD replacement;
  DWORD* slot = nullptr;  // the import's entry in the DLL's address table, once taken over
};

// Handed to the notification as its context. It lives on the stack of loadDllWithImportsTakenOver,
// so the notification must be unregistered before that function returns.
struct PendingLoad {
  std::wstring baseName;  // lower case
  Takeover takeovers[kImports];
};

// A table entry is 32 bits wide, so the address survives the cast only in a 32-bit build.
DWORD addressOf(const void* function) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(function)); }

const IMAGE_NT_HEADERS32* ntHeaders(const std::uint8_t* base) {
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

void takeOver(Takeover& takeover, IMAGE_THUNK_DATA32* slot) {
  DWORD old = 0;
  // The table's page may be read-only by now, so it is opened for the write and then given its old
  // protection back. These calls are the harness's own and do not show up in protectCalls.
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
  slot->u1.Function = takeover.replacement;
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
  takeover.slot = reinterpret_cast<DWORD*>(&slot->u1.Function);
}

void takeOverImports(std::uint8_t* base, PendingLoad& load) {
  const IMAGE_DATA_DIRECTORY& imports = ntHeaders(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
    // Two arrays run side by side: this one still holds the names, while the loader has already
    // overwritten the other with addresses. The same index in both means the same import.
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      // An import by ordinal has no name to compare, and its value is not an offset to one.
      if ((name->u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      for (Takeover& t : load.takeovers)
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), t.name) == 0) takeOver(t, slot);
    }
  }
}

std::wstring lowerCase(const wchar_t* text, std::size_t length) {
  std::wstring lower(text, length);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

// Only the DLL being loaded, not a system DLL it may bring along.
VOID NTAPI onDllLoaded(ULONG reason, const LoadedNotification* data, PVOID context) {
  auto& load = *static_cast<PendingLoad*>(context);
  if (reason != kDllLoaded || data->baseName == nullptr) return;
  // Length counts bytes, so 18 bytes make 9 characters. Both names are in lower case, so the
  // spelling of the path does not matter.
  if (lowerCase(data->baseName->Buffer, data->baseName->Length / sizeof(wchar_t)) != load.baseName) return;
  takeOverImports(static_cast<std::uint8_t*>(data->base), load);
}

// The takeover armed, from its arming to the end of the load it waits for.
PendingLoad* pending = nullptr;
PVOID cookie = nullptr;

std::wstring baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::wstring wide(name.begin(), name.end());
  return lowerCase(wide.data(), wide.size());
}

}  // namespace

bool armImportTakeover(const std::string& path, int refuseProtectAt, std::optional<ImportFailure> failure, Desktop links) {
  {
    std::lock_guard lock(protectMutex());
    protectCalls().clear();
    reports().clear();
    refusedProtectCall = refuseProtectAt;
    refusedRange.reset();
  }
  for (auto& count : calls) count = 0;
  armedFailure = failure;
  failureHappened = false;
  desktop = links;
  const auto take = [](const char* name, const void* replacement) { return Takeover{name, addressOf(replacement)}; };
  delete pending;
  pending = new PendingLoad{baseNameOf(path),
                            {take("CreateEventA", reinterpret_cast<const void*>(&failingCreateEvent)),
                             take("SetEvent", reinterpret_cast<const void*>(&failingSetEvent)),
                             take("WaitForSingleObject", reinterpret_cast<const void*>(&failingWait)),
                             take("CreateThread", reinterpret_cast<const void*>(&failingCreateThread)),
                             take("TerminateThread", reinterpret_cast<const void*>(&failingTerminateThread)),
                             take("VirtualProtect", reinterpret_cast<const void*>(&recordedVirtualProtect)),
                             take("VirtualQuery", reinterpret_cast<const void*>(&failingVirtualQuery)),
                             take("OutputDebugStringA", reinterpret_cast<const void*>(&keptDebugOutput)),
                             take("GetAsyncKeyState", reinterpret_cast<const void*>(&scriptedKeyState)),
                             take("malloc", reinterpret_cast<const void*>(&failingMalloc))}};
  for (std::size_t i = 0; i < kImports; ++i)
    if (importName(static_cast<Import>(i)) != pending->takeovers[i].name) return false;
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto registerNotification = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
  return registerNotification != nullptr && registerNotification(0, &onDllLoaded, pending, &cookie) == 0;
}

LoadedDll endImportTakeover(HMODULE module, DWORD error) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto unregisterNotification = reinterpret_cast<UnregisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnregisterDllNotification")));
  if (cookie != nullptr && unregisterNotification != nullptr) unregisterNotification(cookie);
  cookie = nullptr;
  LoadedDll loaded{module, module == nullptr ? error : 0, false};
  if (module == nullptr || pending == nullptr) return loaded;  // the slots went with the DLL
  loaded.importsTakenOver = true;
  for (const Takeover& t : pending->takeovers)
    loaded.importsTakenOver = loaded.importsTakenOver && t.slot != nullptr && *t.slot == t.replacement;
  return loaded;
}

LoadedDll loadDllWithImportsTakenOver(const std::string& path, int refuseProtectAt, std::optional<ImportFailure> failure,
                                      Desktop links) {
  if (!armImportTakeover(path, refuseProtectAt, failure, links)) return endImportTakeover(nullptr, ERROR_NOT_SUPPORTED);
  HMODULE module = LoadLibraryA(path.c_str());
  return endImportTakeover(module, module == nullptr ? GetLastError() : 0);
}

std::vector<ProtectCall> dllProtectCalls() {
  std::lock_guard lock(protectMutex());
  return protectCalls();
}

std::vector<std::string> dllReports() {
  std::lock_guard lock(protectMutex());
  return reports();
}

std::string_view importName(Import import) {
  constexpr std::string_view names[] = {
#define E2E_IMPORT_NAME(name, failure) #name,
      E2E_TAKEN_OVER_IMPORTS(E2E_IMPORT_NAME)
#undef E2E_IMPORT_NAME
  };
  return names[static_cast<std::size_t>(import)];
}

std::string_view importFailure(Import import) {
  constexpr std::string_view failures[] = {
#define E2E_IMPORT_FAILURE(name, failure) failure,
      E2E_TAKEN_OVER_IMPORTS(E2E_IMPORT_FAILURE)
#undef E2E_IMPORT_FAILURE
  };
  return failures[static_cast<std::size_t>(import)];
}

std::optional<ImportFailure> parseImportFailure(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(colon + 1);
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // "SetEvent:3" gives n = 3. "SetEvent:3x" stops short of the end, "SetEvent:0" gives 0 and a
  // number too large for 64 bits sets error, so all three are turned down.
  if (error != std::errc() || end != digits.data() + digits.size() || n == 0) return std::nullopt;
  for (std::size_t i = 0; i < kImports; ++i)
    if (importName(static_cast<Import>(i)) == text.substr(0, colon)) return ImportFailure{static_cast<Import>(i), n};
  return std::nullopt;
}

std::array<std::uint64_t, kImports> importCalls() {
  std::array<std::uint64_t, kImports> counts{};
  // The counters are read one after another, so calls made meanwhile may show in some and not in
  // others.
  for (std::size_t i = 0; i < kImports; ++i) counts[i] = calls[i].load();
  return counts;
}

bool importFailed() { return failureHappened.load(); }

}  // namespace e2e
