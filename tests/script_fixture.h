#pragma once
// Runs small scripts of a test's own on the substitute host, in place of the world-setup script:
// the first script makes the stepped host script the head's twin and starts the head thread on
// headBody; bodies started with startBody run on threads of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

#include "bridge/scheduler.h"
#include "bridge/scheduler_testing.h"
#include "substitute/native_system.h"
#include "substitute/substitute_host.h"

namespace testing_support {

using Body = std::function<void(lumaset::ScriptThread*)>;

// Never destroyed: a script thread may still read them while the process ends.
inline Body& headBody = *new Body;
inline Body& startedBody = *new Body;
inline int firstScriptRuns = 0;

// Script thread entries never return: after its body a thread idles in long yields.
inline unsigned long LUMASET_THREAD_ENTRY runBody(lumaset::ScriptThread* self, const Body& body) {
  lumaset::waitForFirstWake(self);
  if (body) body(self);
  for (;;) lumaset::yieldFor(self, 3600000);
}
// The real time the head thread takes before it reaches its first wait; 0 unless a test slows it.
inline std::chrono::milliseconds headStartDelay{0};
// Set, the head thread reaches its first wait only once the host has given up waiting for it
// there (or ends it): slower than the limit by the host's own decision, however fast the machine.
inline std::atomic<bool> headSlowerThanTheLimit{false};
inline void awaitGivingUp(lumaset::ScriptThread* self) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (self->turn.load() == lumaset::Turn::starting && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}
inline unsigned long LUMASET_THREAD_ENTRY headEntry(void* self) {
  if (headStartDelay.count() > 0) std::this_thread::sleep_for(headStartDelay);
  if (headSlowerThanTheLimit) awaitGivingUp(static_cast<lumaset::ScriptThread*>(self));
  return runBody(static_cast<lumaset::ScriptThread*>(self), headBody);
}
inline unsigned long LUMASET_THREAD_ENTRY startedEntry(void* self) {
  return runBody(static_cast<lumaset::ScriptThread*>(self), startedBody);
}

// A thread slow to reach its first wait is one its start creates: a thread made ahead reached
// it long before. So a slowed start takes none of those.
inline void startsMakeTheirOwnThreadsWhenSlowed(std::chrono::milliseconds delay) {
  if (delay.count() > 0) lumaset::retireStandbyThreads();
}

inline void testFirstScript() {
  ++firstScriptRuns;
  lumaset::initThreadList();
  startsMakeTheirOwnThreadsWhenSlowed(headSlowerThanTheLimit ? std::chrono::milliseconds(1) : headStartDelay);
  lumaset::startHeadScriptThread(&headEntry);
}

// A thread that takes the given real time before it reaches its first wait.
inline std::chrono::milliseconds slowStartDelay{0};
inline unsigned long LUMASET_THREAD_ENTRY slowStartedEntry(void* self) {
  std::this_thread::sleep_for(slowStartDelay);
  return runBody(static_cast<lumaset::ScriptThread*>(self), startedBody);
}
inline void startSlowBody(std::chrono::milliseconds delay, Body body) {
  slowStartDelay = delay;
  startedBody = std::move(body);
  startsMakeTheirOwnThreadsWhenSlowed(delay);
  lumaset::startScriptThread(&slowStartedEntry);
}

// Keeps a script thread in its turn until the host has given up waiting for it (the turn is
// overdue) and then until `hostWentOn` holds: an overrun as long as the host's own decisions make
// it, whatever the machine's speed. False when that has not come within a minute.
inline bool overrunTurn(lumaset::ScriptThread* self, const std::function<bool()>& hostWentOn) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (self->turn.load() != lumaset::Turn::overdue || !hostWentOn()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

inline void startBody(Body body) {
  startedBody = std::move(body);
  lumaset::startScriptThread(&startedEntry);
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    firstScriptRuns = 0;
    headStartDelay = std::chrono::milliseconds(0);
    headSlowerThanTheLimit = false;
  }
  void TearDown() override {
    stop();
    // No thread of the system outlives its test: the process may end right after it.
    lumaset::retireStandbyThreads();
    lumaset::setHandBackLimitForTests(lumaset::kHandBackLimitMs);
    headBody = nullptr;
    startedBody = nullptr;
  }
  // Attaching installs the system's own scripts; the test's first script then takes the place of
  // the world-setup script.
  substitute::SubstituteHost& start(Body head, substitute::HostOptions options = {}) {
    headBody = std::move(head);
    running_ = std::make_unique<substitute::SubstituteHost>(system, options);
    lumaset::setFirstScript(&testFirstScript);
    return *running_;
  }
  // The host's hand-back limit, shortened so that overruns take little real time.
  static void shortenHandBackLimit(std::uint32_t ms) { lumaset::setHandBackLimitForTests(ms); }
  // Shuts the host down and detaches the system.
  void stop() { running_.reset(); }

  substitute::NativeSystem system;

 private:
  std::unique_ptr<substitute::SubstituteHost> running_;
};

}  // namespace testing_support
