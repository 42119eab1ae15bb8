// Every call to the system fails in turn: for each service the portable platform can fail, its
// 1st, 2nd, ... Nth call over a run from attachment to the stage's main loop fails, one failure a
// run (every N for a service called up to 50 times in a clean run, 50 values of N spread over the
// run for one called more often, and a few past a short run's count). Every run must end with the host alive, nothing issued after
// the shutdown, no script thread left running and, where a script could not be started or memory
// ran out, the report saying so; a failure the system can ride out must still reach the main loop. Each run
// is a row of the table the test prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/scheduler.h"
#include "bridge/scheduler_testing.h"
#include "platform/portable.h"
#include "substitute/main_loop_run.h"
#include "substitute/native_system.h"
#include "substitute/substitute_host.h"

namespace {

using lumaset::platform::Service;

constexpr std::uint64_t kEveryNUpTo = 50;
// A failure can bring calls a clean run does not make (a thread made ahead is missing, so a start
// creates its own): a few numbers past a short clean run's count reach them.
constexpr std::uint64_t kPastTheCleanRun = 4;

// What each failed call looks like to the system.
const char* failureOf(Service service) {
  switch (service) {
    case Service::createEvent: return "no event";
    case Service::setEvent: return "the event is not set";
    case Service::waitEvent: return "the wait ends at once, unsignalled";
    case Service::createThread: return "no thread";
    case Service::waitThread: return "the wait for a thread's end fails";
    case Service::terminateThread: return "the thread is not cut off";
    case Service::debugOutput: return "the line is lost";
    case Service::isKeyDown: return "the key reads up";
    case Service::allocate: return "no memory for an object";
  }
  return "";
}

std::vector<std::string> said;
void keep(void*, const char* text) { said.emplace_back(text); }

struct RunResult {
  substitute::MainLoopRun run;
  bool failed = false;      // the armed call came
  bool hostFailed = false;
  std::string hostFailure;
  int threadsLeft = 0;      // portable threads alive after the shutdown, the standbys left apart
  bool startFailed = false;  // the system counted a script thread it could not start
  bool ranOutOfMemory = false;  // a script thread ended for want of memory
  std::vector<std::string> report;
  std::uint64_t calls = 0;  // of the service, in the whole run
  std::uint64_t commandsBesideTheHost = 0;
  bool eventsRefused = false;  // the scripts stopped because their events were refused
};

// Fails the nth call of the service, or with `fromOn` every call from the nth.
RunResult runFailing(Service service, std::uint64_t n, bool fromOn = false) {
  said.clear();
  lumaset::platform::setDebugOutputSink(&keep, nullptr);
  const lumaset::StartFailures before = lumaset::startFailures;
  const std::uint32_t outOfMemoryBefore = lumaset::outOfMemoryEnds;
  const std::uint32_t refusalsBefore = lumaset::eventRefusalStops;
  RunResult result;
  if (fromOn) lumaset::platform::failEveryCallFrom(service, n);
  else lumaset::platform::failNthCall(service, n);
  {
    substitute::NativeSystem system;
    substitute::SubstituteHost host(system);
    result.run = substitute::runToMainLoop(host);
    result.hostFailed = host.failed();
    result.hostFailure = host.failureMessage();
    result.commandsBesideTheHost = host.commandsBesideTheHost();
    result.threadsLeft = lumaset::platform::livePortableThreads() - lumaset::standbyThreadsLeft();
  }
  result.failed = lumaset::platform::armedCallFailed();
  result.calls = lumaset::platform::callsOf(service);
  lumaset::platform::failNthCall(service, 0);
  result.startFailed = lumaset::startFailures.events != before.events || lumaset::startFailures.threads != before.threads;
  result.ranOutOfMemory = lumaset::outOfMemoryEnds != outOfMemoryBefore;
  result.eventsRefused = lumaset::eventRefusalStops != refusalsBefore;
  result.report = said;
  lumaset::platform::setDebugOutputSink(nullptr, nullptr);
  return result;
}

std::vector<std::uint64_t> callsToFail(std::uint64_t calls) {
  std::vector<std::uint64_t> ns;
  if (calls <= kEveryNUpTo) {
    for (std::uint64_t n = 1; n <= calls + kPastTheCleanRun; ++n) ns.push_back(n);
    return ns;
  }
  for (std::uint64_t i = 0; i < kEveryNUpTo; ++i) ns.push_back(1 + i * (calls - 1) / (kEveryNUpTo - 1));
  return ns;
}

bool says(const std::vector<std::string>& report, const char* words) {
  for (const std::string& line : report)
    if (line.find(words) != std::string::npos) return true;
  return false;
}

class SystemCallFaults : public ::testing::TestWithParam<Service> {};

TEST_P(SystemCallFaults, EveryCallFailsInTurnAndTheRunEndsSound) {
  const Service service = GetParam();
  const std::string name(lumaset::platform::kServiceNames[static_cast<std::size_t>(service)]);
  const RunResult clean = runFailing(service, 0);
  ASSERT_TRUE(clean.run.mainLoopReached) << clean.run.outcome();
  const std::uint64_t calls = clean.calls;
  std::printf("%s: %llu calls in a clean run (%s)\n", name.c_str(), static_cast<unsigned long long>(calls),
              clean.run.outcome().c_str());
  std::printf("%-16s %6s  %-36s %s\n", "service", "N", "what failed", "outcome");
  // The report is said once a process: a start failure after the first is told by the first.
  static bool startFailureSaid = false;
  // Or by a test before these in the same process.
  static bool outOfMemorySaid = lumaset::outOfMemoryEnds != 0;
  for (const std::uint64_t n : callsToFail(calls)) {
    const RunResult r = runFailing(service, n);
    std::string outcome = r.failed ? r.run.outcome() : "the run made fewer calls";
    if (r.threadsLeft != 0) outcome += ", " + std::to_string(r.threadsLeft) + " threads left";
    if (r.startFailed) outcome += ", a script thread not started";
    if (r.ranOutOfMemory) outcome += ", a script thread ended for want of memory";
    for (const std::string& line : r.report) outcome += "; said \"" + line + "\"";
    std::printf("%-16s %6llu  %-36s %s\n", name.c_str(), static_cast<unsigned long long>(n), failureOf(service),
                outcome.c_str());
    std::fflush(stdout);
    const std::string row = name + " call " + std::to_string(n);
    EXPECT_FALSE(r.hostFailed) << row << ": " << r.hostFailure;
    EXPECT_EQ(r.run.commandsAfterShutdown, 0u) << row;
    EXPECT_EQ(r.commandsBesideTheHost, 0u) << row << ": a thread issued a command after the host gave up on it";
    EXPECT_EQ(r.threadsLeft, 0) << row;
    startFailureSaid = startFailureSaid || says(r.report, "a script thread could not be started");
    outOfMemorySaid = outOfMemorySaid || says(r.report, "memory ran out, so Lumaset stopped");
    if (r.startFailed) {
      EXPECT_TRUE(startFailureSaid) << row << ": a script thread was not started and nothing said so";
    } else if (r.ranOutOfMemory) {
      EXPECT_TRUE(outOfMemorySaid) << row << ": memory ran out and nothing said so";
    } else {
      EXPECT_TRUE(r.run.mainLoopReached) << row << ": " << outcome;
    }
  }
}

// A service that fails for good, from its nth call on, where the system depends on it to take
// turns: the scripts stop, and the report says why once. Run with a shortened limit, since every
// wait that cannot end takes the host's limit, yet long enough that a loaded machine does not
// make the threads overrun as well.
class SystemCallRefusals : public ::testing::TestWithParam<Service> {};

TEST_P(SystemCallRefusals, EveryCallFromTheNthOnFailsAndTheScriptsStopSaidOnce) {
  const Service service = GetParam();
  const std::string name(lumaset::platform::kServiceNames[static_cast<std::size_t>(service)]);
  lumaset::setHandBackLimitForTests(250);
  const std::uint64_t calls = runFailing(service, 0).calls;
  static bool refusalSaid = false;
  constexpr std::uint64_t kRows = 12;
  for (std::uint64_t i = 0; i < kRows; ++i) {
    const std::uint64_t n = 1 + i * (calls - 1) / (kRows - 1);
    const RunResult r = runFailing(service, n, true);
    const std::string row = name + " from call " + std::to_string(n);
    std::string outcome = r.run.outcome();
    for (const std::string& line : r.report) outcome += "; said \"" + line + "\"";
    std::printf("%-16s %6llu  %s\n", name.c_str(), static_cast<unsigned long long>(n), outcome.c_str());
    std::fflush(stdout);
    EXPECT_FALSE(r.hostFailed) << row << ": " << r.hostFailure;
    EXPECT_EQ(r.run.commandsAfterShutdown, 0u) << row;
    EXPECT_EQ(r.commandsBesideTheHost, 0u) << row;
    EXPECT_EQ(r.threadsLeft, 0) << row;
    refusalSaid = refusalSaid || says(r.report, "kept refusing the events of Lumaset's scripts");
    if (r.eventsRefused) EXPECT_TRUE(refusalSaid) << row << ": the scripts stopped and nothing said so";
    else EXPECT_TRUE(r.run.mainLoopReached || r.startFailed) << row << ": " << outcome;
  }
  lumaset::setHandBackLimitForTests(lumaset::kHandBackLimitMs);
}

INSTANTIATE_TEST_SUITE_P(EventServices, SystemCallRefusals, ::testing::Values(Service::setEvent, Service::waitEvent),
                         [](const ::testing::TestParamInfo<Service>& param) {
                           return std::string(lumaset::platform::kServiceNames[static_cast<std::size_t>(param.param)]);
                         });

constexpr Service kEveryService[] = {
#define LUMASET_SERVICE_VALUE(name) Service::name,
    LUMASET_PORTABLE_SERVICES(LUMASET_SERVICE_VALUE)
#undef LUMASET_SERVICE_VALUE
};

INSTANTIATE_TEST_SUITE_P(EachService, SystemCallFaults, ::testing::ValuesIn(kEveryService),
                         [](const ::testing::TestParamInfo<Service>& param) {
                           return std::string(lumaset::platform::kServiceNames[static_cast<std::size_t>(param.param)]);
                         });

}  // namespace
