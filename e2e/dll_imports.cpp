#include "e2e/dll_imports.h"

#include <winternl.h>

#include <cstring>
#include <cwctype>
#include <mutex>

#include "e2e/host_calls.h"
#include "e2e/run_guard.h"
#include "substitute/substitute_host.h"

namespace e2e {
namespace {

// The loader's notification that a DLL is mapped and its imports resolved; it comes before the
// DLL's entry point is called.
struct LoadedNotification {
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

// Never destroyed: the DLL's threads may still call in while the process exits.
std::mutex& protectMutex = *new std::mutex;
std::vector<ProtectCall>& protectCalls = *new std::vector<ProtectCall>;
std::vector<std::string>& reports = *new std::vector<std::string>;  // under protectMutex too
int refusedProtectCall = 0;

SHORT WINAPI scriptedKeyState(int virtualKey) {
  substitute::SubstituteHost* host = activeHost();
  return host == nullptr ? 0 : host->keyState(virtualKey);
}

VOID WINAPI keptDebugOutput(LPCSTR text) {
  std::lock_guard lock(protectMutex);
  reports.emplace_back(text == nullptr ? "" : text);
}

BOOL WINAPI recordedVirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old) {
  bool refused;
  {
    std::lock_guard lock(protectMutex);
    refused = static_cast<int>(protectCalls.size()) + 1 == refusedProtectCall;
    protectCalls.push_back({reinterpret_cast<std::uintptr_t>(address), size, protection, refused});
  }
  if (!refused) return VirtualProtect(address, size, protection, old);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

struct Takeover {
  const char* name;
  DWORD replacement;
  DWORD* slot = nullptr;  // the import's entry in the DLL's address table, once taken over
};

struct PendingLoad {
  std::wstring baseName;  // lower case
  Takeover takeovers[4];
};

DWORD addressOf(const void* function) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(function)); }

const IMAGE_NT_HEADERS32* ntHeaders(const std::uint8_t* base) {
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

void takeOver(Takeover& takeover, IMAGE_THUNK_DATA32* slot) {
  DWORD old = 0;
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
  slot->u1.Function = takeover.replacement;
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
  takeover.slot = reinterpret_cast<DWORD*>(&slot->u1.Function);
}

void takeOverImports(std::uint8_t* base, PendingLoad& load) {
  const IMAGE_DATA_DIRECTORY& imports = ntHeaders(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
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
  if (lowerCase(data->baseName->Buffer, data->baseName->Length / sizeof(wchar_t)) != load.baseName) return;
  takeOverImports(static_cast<std::uint8_t*>(data->base), load);
}

std::wstring baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::wstring wide(name.begin(), name.end());
  return lowerCase(wide.data(), wide.size());
}

}  // namespace

LoadedDll loadDllWithImportsTakenOver(const std::string& path, int refuseProtectAt) {
  {
    std::lock_guard lock(protectMutex);
    protectCalls.clear();
    reports.clear();
    refusedProtectCall = refuseProtectAt;
  }
  PendingLoad load{baseNameOf(path),
                   {{"GetAsyncKeyState", addressOf(reinterpret_cast<const void*>(&scriptedKeyState))},
                    {"VirtualProtect", addressOf(reinterpret_cast<const void*>(&recordedVirtualProtect))},
                    {"OutputDebugStringA", addressOf(reinterpret_cast<const void*>(&keptDebugOutput))},
                    {"CreateThread", addressOf(reinterpret_cast<const void*>(&createStampedThread))}}};
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto registerNotification = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
  auto unregisterNotification = reinterpret_cast<UnregisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnregisterDllNotification")));
  PVOID cookie = nullptr;
  if (registerNotification == nullptr || unregisterNotification == nullptr ||
      registerNotification(0, &onDllLoaded, &load, &cookie) != 0)
    return {nullptr, ERROR_NOT_SUPPORTED, false};

  LoadedDll loaded;
  loaded.module = LoadLibraryA(path.c_str());
  loaded.error = loaded.module == nullptr ? GetLastError() : 0;
  unregisterNotification(cookie);
  if (loaded.module == nullptr) return loaded;  // the slots went with the DLL
  loaded.importsTakenOver = true;
  for (const Takeover& t : load.takeovers)
    loaded.importsTakenOver = loaded.importsTakenOver && t.slot != nullptr && *t.slot == t.replacement;
  return loaded;
}

std::vector<ProtectCall> dllProtectCalls() {
  std::lock_guard lock(protectMutex);
  return protectCalls;
}

std::vector<std::string> dllReports() {
  std::lock_guard lock(protectMutex);
  return reports;
}

}  // namespace e2e
