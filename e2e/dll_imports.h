#pragma once
// The fake host's hold on four of the DLL's imports, taken over after the loader has resolved
// them and before the DLL's entry point runs: GetAsyncKeyState answers the active host's scripted
// keys, every VirtualProtect call is recorded and passed on to the kernel, all but the one the
// fake host was told to refuse, every OutputDebugStringA line (the DLL's report) is kept, and
// every thread CreateThread starts is stamped with the run it belongs to (run_guard.h).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct ProtectCall {
  std::uintptr_t address;
  std::size_t size;
  std::uint32_t protection;
  bool refused;
};

struct LoadedDll {
  HMODULE module = nullptr;
  DWORD error = 0;                // why the load failed
  bool importsTakenOver = false;  // all four, before the entry point, and they stayed so
};

// Loads the DLL. Its VirtualProtect call numbered refuseProtectAt (from 1) fails as a refusal of
// the kernel would; 0 refuses none.
LoadedDll loadDllWithImportsTakenOver(const std::string& path, int refuseProtectAt);

// Every VirtualProtect call the DLL made so far, in order.
std::vector<ProtectCall> dllProtectCalls();

// Every line the DLL said through OutputDebugStringA so far, in order.
std::vector<std::string> dllReports();

}  // namespace e2e
