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
  std::atomic<bool> ranAfterExit{false};
  std::atomic<bool> leave{false};
};

// Takes turns with the test until told to leave, then leaves through exitThread.
unsigned long LUMASET_THREAD_ENTRY pingPong(void* parameter) {
  auto* handOff = static_cast<HandOff*>(parameter);
  for (;;) {
    waitEvent(handOff->wake, kWaitForever);
    if (handOff->leave) {
      exitThread();
      handOff->ranAfterExit = true;
    }
    ++handOff->steps;
    setEvent(handOff->done);
  }
}

TEST(Threads, TakeTurnsThroughEventsAndLeaveByThemselves) {
  HandOff handOff;
  Thread thread = createThread(&pingPong, &handOff);
  ASSERT_NE(thread, nullptr);
  for (int i = 0; i < 100; ++i) {
    setEvent(handOff.wake);
    ASSERT_TRUE(waitEvent(handOff.done, 5000));
  }
  EXPECT_EQ(handOff.steps.load(), 100);
  EXPECT_FALSE(waitThread(thread, 20)) << "still running";
  handOff.leave = true;
  setEvent(handOff.wake);
  ASSERT_TRUE(waitThread(thread, 5000));
  EXPECT_FALSE(handOff.ranAfterExit.load()) << "nothing runs after exitThread";
  EXPECT_EQ(handOff.steps.load(), 100);
  closeThread(thread);
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

std::atomic<bool> spinning{true};
unsigned long LUMASET_THREAD_ENTRY spinUntilCutOff(void* parameter) {
  auto* handOff = static_cast<HandOff*>(parameter);
  while (spinning) waitEvent(handOff->wake, 1);  // never blocks for long, never hands back
  return 0;
}

TEST(Threads, TerminatingAThreadThatNeverComesBackEndsIt) {
  HandOff handOff;
  spinning = true;
  Thread thread = createThread(&spinUntilCutOff, &handOff);
  EXPECT_FALSE(waitThread(thread, 20));
  terminateThread(thread);
  EXPECT_TRUE(waitThread(thread, 5000));
  spinning = false;
  closeThread(thread);
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

unsigned long LUMASET_THREAD_ENTRY waitForAWakeThatNeverComes(void* parameter) {
  waitEvent(static_cast<HandOff*>(parameter)->wake, kWaitForever);
  return 0;
}

// A thread whose wake was lost waits without end: cutting it off ends it on both platforms (Win32
// cuts it off where it stands; the portable stand-in wakes it to leave).
TEST(Threads, TerminatingAThreadBlockedInAnEndlessWaitEndsIt) {
  HandOff handOff;
  Thread thread = createThread(&waitForAWakeThatNeverComes, &handOff);
  EXPECT_FALSE(waitThread(thread, 20));
  EXPECT_TRUE(terminateThread(thread));
  EXPECT_TRUE(waitThread(thread, 0));
  closeThread(thread);
  closeEvent(handOff.wake);
  closeEvent(handOff.done);
}

#if !defined(_WIN32)
// The portable stand-in unwinds a leaving thread's stack. A destructor that calls exitThread
// meanwhile (as the system's command path would) gets control back and must do nothing more.
struct LeavesAgainWhenDestroyed {
  std::atomic<int>* returns;
  ~LeavesAgainWhenDestroyed() {
    exitThread();
    ++*returns;
  }
};
std::atomic<int> exitReturns{0};
unsigned long LUMASET_THREAD_ENTRY leaveWithAnObjectOnTheStack(void*) {
  LeavesAgainWhenDestroyed object{&exitReturns};
  exitThread();
  exitReturns += 100;  // never reached
  return 0;
}

TEST(PortableThreads, ExitReturnsOnlyToDestructorsOfTheLeavingThread) {
  const int before = livePortableThreads();
  exitReturns = 0;
  Thread thread = createThread(&leaveWithAnObjectOnTheStack, nullptr);
  ASSERT_TRUE(waitThread(thread, 5000));
  EXPECT_EQ(exitReturns.load(), 1);
  EXPECT_EQ(livePortableThreads(), before);
  closeThread(thread);
}

TEST(PortableThreads, CreationsFailWhenTold) {
  failEventCreations(1);
  EXPECT_EQ(createEvent(), nullptr);
  Event event = createEvent();
  EXPECT_NE(event, nullptr);
  closeEvent(event);
  failThreadCreations(1);
  EXPECT_EQ(createThread(&leaveWithAnObjectOnTheStack, nullptr), nullptr);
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
