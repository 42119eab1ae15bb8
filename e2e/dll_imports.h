#pragma once
// The fake host's hold on the DLL's imports of the system's services, taken over after the loader
// has resolved them and before the DLL's entry point runs. GetAsyncKeyState answers the active
// host's scripted keys (on the desktop: the real keyboard's state), every VirtualProtect call is
// recorded and passed on to the kernel (all but those the fake host was told to refuse), every
// OutputDebugStringA line is heard by the active host (and, on the desktop, passed on) and the
// DLL's report is kept, every thread CreateThread starts is stamped with the run it belongs to
// (run_guard.h), and the other services pass straight on. Every call of each is counted, and the
// Nth call of one of them can be made to fail as the system's call can fail, once.
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The services the DLL calls, each with what its failure looks like to the caller.
#define E2E_TAKEN_OVER_IMPORTS(X)                                        \
  X(CreateEventA, "no event: NULL")                                      \
  X(SetEvent, "the event is not set: FALSE")                             \
  X(WaitForSingleObject, "the wait fails at once: WAIT_FAILED")          \
  X(CreateThread, "no thread: NULL")                                     \
  X(TerminateThread, "the thread is not cut off: FALSE")                 \
  X(VirtualProtect, "the protection is not changed: FALSE")              \
  X(VirtualQuery, "nothing is told of the memory: 0")                    \
  X(OutputDebugStringA, "the line is lost")                              \
  X(GetAsyncKeyState, "every key reads up: 0")                          \
  X(malloc, "no memory: NULL")

enum class Import : std::uint8_t {
#define E2E_IMPORT_ENUM(name, failure) name,
  E2E_TAKEN_OVER_IMPORTS(E2E_IMPORT_ENUM)
#undef E2E_IMPORT_ENUM
};
inline constexpr std::size_t kImports = 0
#define E2E_IMPORT_COUNT(name, failure) +1
    E2E_TAKEN_OVER_IMPORTS(E2E_IMPORT_COUNT)
#undef E2E_IMPORT_COUNT
    ;

std::string_view importName(Import import);
std::string_view importFailure(Import import);

// The Nth call (from 1) of one import fails.
struct ImportFailure {
  Import import;
  std::uint64_t n;
};
// "IMPORT:N", or nothing when the text names no import or no N above 0.
std::optional<ImportFailure> parseImportFailure(std::string_view text);

struct ProtectCall {
  std::uintptr_t address;
  std::size_t size;
  std::uint32_t protection;
  bool refused;
};

struct LoadedDll {
  HMODULE module = nullptr;
  DWORD error = 0;                // why the load failed
  bool importsTakenOver = false;  // all of them, before the entry point, and they stayed so
};

// Where the DLL's calls reach beyond the fake host: on the desktop, the keyboard it reads is the
// real one, and its debug output goes on to Windows' own channel too, where a listener in another
// process (lumaset-takes) hears it.
struct Desktop {
  bool keys = false;
  bool debugOutput = false;
};

// Takes hold of the imports of the DLL named by path as soon as a loader maps it, whoever calls
// the loader: this program, or lumaset-takes --launch before this program's entry point. Its
// VirtualProtect call numbered refuseProtectAt (from 1) fails as a refusal of the kernel would,
// and so does every later call on the same range; 0 refuses none. A failure, when given, fails
// that one call. False when the loader's notifications cannot be had.
bool armImportTakeover(const std::string& path, int refuseProtectAt, std::optional<ImportFailure> failure, Desktop desktop);
// The armed takeover ended, once the DLL was loaded (module) or refused (error).
LoadedDll endImportTakeover(HMODULE module, DWORD error);
// Both, around this program's own load of the DLL.
LoadedDll loadDllWithImportsTakenOver(const std::string& path, int refuseProtectAt,
                                      std::optional<ImportFailure> failure = std::nullopt, Desktop desktop = {});

// Every VirtualProtect call the DLL made so far, in order.
std::vector<ProtectCall> dllProtectCalls();

// Every line the DLL said through OutputDebugStringA so far, in order.
std::vector<std::string> dllReports();

// How many times the DLL called each import so far, in the order of E2E_TAKEN_OVER_IMPORTS.
std::array<std::uint64_t, kImports> importCalls();
// Whether the armed failure has happened.
bool importFailed();

}  // namespace e2e
