#include "e2e/failing_calls.h"

#include <cstdio>
#include <string>

#include "e2e/run_guard.h"
#include "substitute/main_loop_run.h"

namespace e2e {
namespace {

// The DLL said why the main loop was not reached: a script thread could not be started, memory
// ran out, or Windows kept refusing the scripts' events.
bool saysWhyItStopped(const std::vector<std::string>& report) {
  for (const std::string& line : report)
    if (line.find("a script thread could not be started") != std::string::npos ||
        line.find("memory ran out") != std::string::npos || line.find("kept refusing the events") != std::string::npos)
      return true;
  return false;
}

}  // namespace

int runWithAFailingCall(PatchedSystem& system, bool patched, const std::optional<ImportFailure>& failure,
                        bool printCalls) {
  substitute::MainLoopRun run;
  bool hostFailed;
  std::string hostFailure;
  {
    substitute::SubstituteHost host(system);
    run = substitute::runToMainLoop(host);
    // Copied out here because the host is destroyed at the end of this scope.
    hostFailed = host.failed();
    hostFailure = host.failureMessage();
  }
  const int threadsLeft = commandThreadsAlive();
  const std::vector<std::string> report = dllReports();
  if (printCalls) {
    const auto calls = importCalls();
    for (std::size_t i = 0; i < kImports; ++i)
      std::printf("calls %.*s %llu\n", static_cast<int>(importName(static_cast<Import>(i)).size()),
                  importName(static_cast<Import>(i)).data(), static_cast<unsigned long long>(calls[i]));
  }
  std::string outcome = std::string(patched ? "patched" : "unpatched") + ", " + run.outcome() + ", " +
                        std::to_string(threadsLeft) + " threads left";
  // With N = 50 and only 12 calls made, nothing failed; this is noted but does not change the
  // status.
  if (failure && !importFailed()) outcome += " (the run made fewer calls)";
  for (const std::string& line : report) outcome += "; said \"" + line + "\"";
  std::printf("outcome: %s\n", outcome.c_str());
  std::fflush(stdout);

  int status = 0;
  // Does not stop at the first broken condition, so one run reports them all.
  auto check = [&status](bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    status = 1;
  };
  check(!hostFailed, "the host stopped: " + hostFailure);
  check(run.commandsAfterShutdown == 0, std::to_string(run.commandsAfterShutdown) + " commands after the shutdown");
  check(threadsLeft == 0, std::to_string(threadsLeft) + " threads that issued commands still run after the shutdown");
  check(!patched || run.mainLoopReached || saysWhyItStopped(report),
        "the patched host did not reach the stage's main loop, and the DLL did not say why");
  return status;
}

}  // namespace e2e
