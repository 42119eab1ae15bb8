#include "e2e/fresh_start_soak.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "substitute/main_loop_run.h"

namespace e2e {
namespace {

using substitute::hasCarOfModel;
using substitute::kStageStartCarModel;
using substitute::kWelcomeCarModel;
// The stage's start-up creates its own car soon after the stage thread runs.
constexpr std::uint32_t kStageReachedWithinMs = 60000;
// Growth allowed between the tenth fresh start and the last: well below one thread's stack
// (1 MiB reserved), so that a thread or a stack left behind every few fresh starts shows.
constexpr std::size_t kCommittedBoundBytes = 512 * 1024;
// The first fresh starts settle what the process keeps for good (its heaps, the thread pool of
// the system); growth is measured from this one on, or from the last of a shorter run.
constexpr int kBaselineFreshStart = 10;

struct Footprint {
  std::size_t committed = 0;  // bytes of committed private and mapped memory
  std::size_t reserved = 0;   // bytes of address space reserved, committed or not
  unsigned threads = 0;
};

Footprint measure() {
  Footprint footprint;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  auto* address = static_cast<const std::uint8_t*>(info.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (address < info.lpMaximumApplicationAddress && VirtualQuery(address, &region, sizeof region) != 0) {
    if (region.State == MEM_COMMIT) footprint.committed += region.RegionSize;
    if (region.State != MEM_FREE) footprint.reserved += region.RegionSize;
    address = static_cast<const std::uint8_t*>(region.BaseAddress) + region.RegionSize;
  }
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    footprint.threads += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return footprint;
}

// Runs frames until the condition holds or the virtual time is up.
template <typename Condition>
bool runUntil(substitute::SubstituteHost& host, std::uint32_t withinMs, Condition condition) {
  const std::uint32_t end = host.now() + withinMs;
  while (!condition() && host.now() < end && !host.failed()) host.runFrame();
  return condition();
}

bool reachStage(substitute::SubstituteHost& host) {
  if (!runUntil(host, kStageReachedWithinMs, [&] { return !host.world().markers().empty(); })) return false;
  host.world().movePlayer(substitute::kStageMarkerSpot);
  return runUntil(host, kStageReachedWithinMs, [&] { return hasCarOfModel(host, kStageStartCarModel); });
}

void print(const char* when, const Footprint& f) {
  std::printf("%s: committed %.2f MiB, reserved %.2f MiB, %u threads\n", when, f.committed / 1048576.0,
              f.reserved / 1048576.0, f.threads);
}

}  // namespace

int freshStartSoak(PatchedSystem& system, int count) {
  substitute::HostOptions options;
  options.keepHistory = false;  // the host itself must not grow either
  substitute::SubstituteHost host(system, options);
  const int baselineAt = std::min(count, kBaselineFreshStart);
  Footprint baseline;
  for (int i = 1; i <= count; ++i) {
    // MAIN's step, then the intro's first turns up to its welcome car.
    if (!runUntil(host, 2000, [&] { return hasCarOfModel(host, kWelcomeCarModel); })) {
      std::fprintf(stderr, "fresh start %d: the intro did not start\n", i - 1);
      return 1;
    }
    if (i % 10 == 0 && !reachStage(host)) {
      std::fprintf(stderr, "fresh start %d: the stage did not start\n", i - 1);
      return 1;
    }
    host.freshStart();
    if (i == baselineAt) baseline = measure();
    if (i % 100 == 0) std::printf("%d fresh starts\n", i);
  }
  const Footprint afterLast = measure();
  if (!runUntil(host, 2000, [&] { return hasCarOfModel(host, kWelcomeCarModel); }) || !reachStage(host)) {
    std::fprintf(stderr, "after %d fresh starts the stage did not start\n", count);
    return 1;
  }
  print(("after fresh start " + std::to_string(baselineAt)).c_str(), baseline);
  print(("after fresh start " + std::to_string(count)).c_str(), afterLast);
  if (count <= kBaselineFreshStart)
    std::printf("growth is measured from fresh start %d on: %d are too few for it\n", kBaselineFreshStart, count);
  int status = 0;
  if (afterLast.committed > baseline.committed + kCommittedBoundBytes) {
    std::fprintf(stderr, "committed memory grew by %zu bytes (bound %zu)\n", afterLast.committed - baseline.committed,
                 kCommittedBoundBytes);
    status = 1;
  }
  if (afterLast.threads > baseline.threads) {
    std::fprintf(stderr, "threads grew from %u to %u\n", baseline.threads, afterLast.threads);
    status = 1;
  }
  if (host.failed()) {
    std::fprintf(stderr, "the host stopped: %s\n", host.failureMessage().c_str());
    status = 1;
  }
  return status;
}

}  // namespace e2e
