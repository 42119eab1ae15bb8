#pragma once
// The system as a game reaches it in real time: before each step the host thread waits until as
// much real time has passed since the first step as virtual time has, so one virtual millisecond
// lasts one real millisecond, as a player at the keyboard lives it. A step that comes late (the
// machine was busy) runs at once; the clock is never wound back to catch up.
#include <windows.h>

#include <cstdint>

#include "substitute/substitute_host.h"

namespace e2e {

class RealTimeSystem final : public substitute::SystemHooks {
 public:
  explicit RealTimeSystem(substitute::SystemHooks& system) : system_(system) {
    QueryPerformanceFrequency(&frequency_);
  }
  void attach(substitute::SubstituteHost& host) override {
    host_ = &host;
    system_.attach(host);
  }
  void detach() override { system_.detach(); }
  std::uintptr_t scriptSpaceBase() const override { return system_.scriptSpaceBase(); }
  void stepScript(HostScript* record) override {
    keepPace(host_->now());
    system_.stepScript(record);
  }
  void scriptsShutdown() override { system_.scriptsShutdown(); }
  void scriptsFreshStart() override { system_.scriptsFreshStart(); }
  const char16_t* customText(const char* key) override { return system_.customText(key); }

 private:
  std::int64_t realMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000 / frequency_.QuadPart;
  }

  void keepPace(std::uint32_t virtualMs) {
    if (startMs_ < 0) startMs_ = realMs() - virtualMs;
    const std::int64_t ahead = startMs_ + virtualMs - realMs();
    if (ahead > 0) Sleep(static_cast<DWORD>(ahead));
  }

  substitute::SystemHooks& system_;
  substitute::SubstituteHost* host_ = nullptr;
  LARGE_INTEGER frequency_{};
  std::int64_t startMs_ = -1;  // the real time, in ms, at which virtual time 0 was
};

}  // namespace e2e
