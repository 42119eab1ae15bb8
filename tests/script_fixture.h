#pragma once
// Runs small scripts of a test's own on the substitute host, in place of the world-setup script:
// the first script makes the stepped host script the head's twin and starts the head thread on
// headBody; bodies started with startBody run on threads of their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "bridge/scheduler.h"
#include "substitute/native_system.h"
#include "substitute/substitute_host.h"

namespace testing_support {

using Body = std::function<void(lumaset::ScriptThread*)>;

inline Body headBody;
inline Body startedBody;
inline int firstScriptRuns = 0;

// Script thread entries never return: after its body a thread idles in long yields.
inline unsigned long LUMASET_THREAD_ENTRY runBody(lumaset::ScriptThread* self, const Body& body) {
  lumaset::waitForFirstWake(self);
  if (body) body(self);
  for (;;) lumaset::yieldFor(self, 3600000);
}
inline unsigned long LUMASET_THREAD_ENTRY headEntry(void* self) {
  return runBody(static_cast<lumaset::ScriptThread*>(self), headBody);
}
inline unsigned long LUMASET_THREAD_ENTRY startedEntry(void* self) {
  return runBody(static_cast<lumaset::ScriptThread*>(self), startedBody);
}

inline void testFirstScript() {
  ++firstScriptRuns;
  lumaset::initThreadList();
  lumaset::startHeadScriptThread(&headEntry);
}

inline void startBody(Body body) {
  startedBody = std::move(body);
  lumaset::startScriptThread(&startedEntry);
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = lumaset::replaceFirstScript(&testFirstScript);
    firstScriptRuns = 0;
  }
  void TearDown() override {
    stop();
    lumaset::replaceFirstScript(previous_);
    headBody = nullptr;
    startedBody = nullptr;
  }
  substitute::SubstituteHost& start(Body head, substitute::HostOptions options = {}) {
    headBody = std::move(head);
    running_ = std::make_unique<substitute::SubstituteHost>(system, options);
    return *running_;
  }
  // Shuts the host down and detaches the system.
  void stop() { running_.reset(); }

  substitute::NativeSystem system;

 private:
  std::unique_ptr<substitute::SubstituteHost> running_;
  lumaset::FirstScript previous_ = nullptr;
};

}  // namespace testing_support
