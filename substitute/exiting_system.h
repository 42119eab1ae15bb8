#pragma once
// The system as the host reaches it, until the game exits: right after the first step at or after
// the given time the host thread ends the process with exit status 0, as a game may at any
// moment, without a shutdown. The system's threads are then blocked in their waits, or starting
// up after a fresh start, and the process's exit (its static objects' destructors, the DLL's
// detach) runs beside them. Used by the fake host's --exit-at and by the native exit tests.
#include <cstdint>
#include <cstdlib>

#include "substitute/substitute_host.h"

namespace substitute {

class ExitingSystem final : public SystemHooks {
 public:
  // beforeExit, if given, is told the virtual time just before the process exits.
  ExitingSystem(SystemHooks& system, std::uint32_t exitAtMs, void (*beforeExit)(std::uint32_t nowMs) = nullptr)
      : system_(system), exitAtMs_(exitAtMs), beforeExit_(beforeExit) {}
  void attach(SubstituteHost& host) override {
    host_ = &host;
    system_.attach(host);
  }
  void detach() override { system_.detach(); }
  std::uintptr_t scriptSpaceBase() const override { return system_.scriptSpaceBase(); }
  void stepScript(HostScript* record) override {
    system_.stepScript(record);
    if (host_->now() < exitAtMs_) return;
    if (beforeExit_ != nullptr) beforeExit_(host_->now());
    std::exit(0);
  }
  void scriptsShutdown() override { system_.scriptsShutdown(); }
  void scriptsFreshStart() override { system_.scriptsFreshStart(); }
  const char16_t* customText(const char* key) override { return system_.customText(key); }

 private:
  SystemHooks& system_;
  const std::uint32_t exitAtMs_;
  void (*const beforeExit_)(std::uint32_t nowMs);
  SubstituteHost* host_ = nullptr;
};

}  // namespace substitute
