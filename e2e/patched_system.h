#pragma once
// The system as the real host reaches it: every hook is entered through the host code laid down
// at its site, with canary values in every register, and every call is checked against the
// hook's contract. A host the system must leave unpatched (not one of the known builds, or one
// whose code or protection was spoiled) must see its own routines run instead, with the same
// registers and stack.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "e2e/host_calls.h"
#include "e2e/host_image.h"
#include "substitute/substitute_host.h"

namespace e2e {

class PatchedSystem final : public substitute::SystemHooks {
 public:
  PatchedSystem(const HostLayout& layout, bool patched) : layout_(layout), patched_(patched) {}

  void attach(substitute::SubstituteHost& host) override;
  void detach() override;
  std::uintptr_t scriptSpaceBase() const override { return layout_.scriptSpaceBase; }
  void stepScript(HostScript* record) override;
  void scriptsShutdown() override;
  void scriptsFreshStart() override;
  const char16_t* customText(const char* key) override;

  // Every broken contract so far, in words.
  std::vector<std::string> violations() const;
  // Calls that reached the host's own routine instead of a hook.
  int hostStepsRun() const { return hostStepsRun_; }
  // The real time of the host's steps so far, each measured around the CALL at the step site: how
  // long the host thread is held by one step, a hand-off to a script thread and its hand-back or
  // the world-setup script included.
  struct StepTimes {
    std::uint64_t steps = 0;
    std::int64_t longestUs = 0;
  };
  StepTimes stepTimes() const;

 private:
  HostCall newCall(std::uintptr_t target);
  void lifecycleCall(std::uintptr_t entry, std::uintptr_t site, std::uint32_t argument,
                     ProbeRecord HostCall::*routine, const char* what);
  void check(bool holds, const std::string& what);
  void checkKeptRegisters(const HostCall& call, const char* what);

  const HostLayout& layout_;
  const bool patched_;
  std::atomic<std::uint32_t> sequence_{0};  // text lookups come from script threads too
  int hostStepsRun_ = 0;        // host thread only
  std::uint64_t steps_ = 0;     // host thread only, as is the longest step's counter ticks
  std::int64_t longestStepTicks_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> violations_;
};

}  // namespace e2e
