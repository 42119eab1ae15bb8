// The platform layer's events and threads: the Win32 services under Wine, the portable stand-ins
// natively.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif

using namespace lumaset::platform;

namespace {

TEST(Events, AreAutoResetAndStartUnsignalled) {
  Event event = createEvent();
  EXPECT_FALSE(waitEvent(event, 0));
  EXPECT_TRUE(setEvent(event));
  EXPECT_TRUE(setEvent(event));  // a second set is not counted
  EXPECT_TRUE(waitEvent(event, 0));
  EXPECT_FALSE(waitEvent(event, 0));
  EXPECT_FALSE(waitEvent(event, 30));
  closeEvent(event);
}

struct HandOff {
  Event wake = createEvent();
  Event done = createEvent();
  std::atomic<int> steps{0};
  std::atomic<bool> ranAfterLastWake{false};
};

unsigned long LUMASET_THREAD_ENTRY pingPong(void* parameter) {
  auto* handOff = static_cast<HandOff*>(parameter);
  for (;;) {
    waitEvent(handOff->wake, kWaitForever);
    ++handOff->steps;
    setEvent(handOff->done);
  }
}

TEST(Threads, RunAtOnceAndTakeTurnsThroughEvents) {
  HandOff handOff;
  Thread thread = createThread(&pingPong, &handOff);
  for (int i = 0; i < 100; ++i) {
    setEvent(handOff.wake);
    ASSERT_TRUE(waitEvent(handOff.done, 5000));
  }
  EXPECT_EQ(handOff.steps.load(), 100);
  terminateThread(thread, 0);
  closeThread(thread);
  setEvent(handOff.wake);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(handOff.steps.load(), 100) << "a terminated thread takes no further turn";
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

#if !defined(_WIN32)
unsigned long LUMASET_THREAD_ENTRY blockedForever(void* parameter) {
  auto* handOff = static_cast<HandOff*>(parameter);
  waitEvent(handOff->wake, kWaitForever);
  handOff->ranAfterLastWake = true;
  return 0;
}

TEST(PortableThreads, TerminatingABlockedThreadEndsItWithoutRunningMore) {
  const int before = livePortableThreads();
  HandOff handOff;
  Thread thread = createThread(&blockedForever, &handOff);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  terminateThread(thread, 0);
  EXPECT_EQ(livePortableThreads(), before);
  setEvent(handOff.wake);
  EXPECT_FALSE(handOff.ranAfterLastWake.load());
  closeThread(thread);
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

TEST(PortableThreads, TerminatingBeforeTheFirstWaitStillEndsTheThread) {
  const int before = livePortableThreads();
  HandOff handOff;
  Thread thread = createThread(&blockedForever, &handOff);
  terminateThread(thread, 0);  // may come before the thread reaches its wait
  EXPECT_EQ(livePortableThreads(), before);
  EXPECT_FALSE(handOff.ranAfterLastWake.load());
  terminateThread(thread, 0);  // ending an ended thread is harmless
  closeThread(thread);
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

std::int16_t spaceIsDown(void*, int virtualKey) { return virtualKey == 0x20 ? static_cast<std::int16_t>(0x8001) : 1; }

TEST(PortableKeys, OnlyTheTopBitMeansDown) {
  setKeyStateSource(&spaceIsDown, nullptr);
  EXPECT_TRUE(isKeyDown(0x20));
  EXPECT_FALSE(isKeyDown(0x41)) << "the low bit alone is not down";
  setKeyStateSource(nullptr, nullptr);
  EXPECT_FALSE(isKeyDown(0x20));
}
#endif

}  // namespace
