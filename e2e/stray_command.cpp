/*
 * Parks a thread on an event during one run, ends that run, advances the host to 2000 and only
 * then lets the thread issue its command. Both threads share one Stray on the caller's stack, so
 * the caller waits for the thread before returning.
 */
#include "e2e/stray_command.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "bridge/command_table.h"
#include "bridge/host_interface.h"
#include "bridge/wire_format.h"
#include "e2e/host_calls.h"
#include "e2e/run_guard.h"

namespace e2e {
namespace {

struct Stray {
  HANDLE go;
  substitute::SubstituteHost* host;
  // Opcode low byte first, a type byte, then four zero value bytes: 2 + 1 + 4 = 7.
  std::array<std::uint8_t, 7> wait0;  // wait(0), as the DLL encodes it
};

DWORD WINAPI strayThread(LPVOID parameter) {
  auto& stray = *static_cast<Stray*>(parameter);
  WaitForSingleObject(stray.go, INFINITE);
  // These bytes lie outside script space, so the offset may wrap: base 0x500000 and bytes at
  // 0x400000 give 0xFFF00000, which added back in 32 bits is 0x400000.
  const auto bytes = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(stray.wait0.data()));
  HostScript* record = stray.host->addRecord(bytes - static_cast<std::uint32_t>(stray.host->scriptSpaceBase()));
  HostCall call;
  call.target = hostRoutines().processCommand;
  call.in.ecx = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record));
  callHost(call);
  return 0;
}

}  // namespace

int issueStrayCommand(PatchedSystem& system, StrayAfter fault) {
  substitute::SubstituteHost host(system);
  host.runUntil(1000);
  const std::uint16_t opcode = lumaset::command(lumaset::Cmd::wait).opcode;
  Stray stray{CreateEventA(nullptr, TRUE, FALSE, nullptr), &host,
              {static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(opcode >> 8), lumaset::kIntegerType, 0, 0, 0, 0}};
  // Must come before the run ends below, so that the thread belongs to the ended run.
  HANDLE thread = stray.go == nullptr ? nullptr : createStampedThread(nullptr, 0, &strayThread, &stray, 0, nullptr);
  if (thread == nullptr) {
    std::fprintf(stderr, "lumaset-host: cannot start the stray thread (error %lu)\n", GetLastError());
    if (stray.go != nullptr) CloseHandle(stray.go);
    return 2;
  }
  if (fault == StrayAfter::shutdown) host.shutdown();
  else host.freshStart();
  host.runUntil(2000);
  SetEvent(stray.go);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(stray.go);
  return 0;
}

}  // namespace e2e
