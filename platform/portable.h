#pragma once
// Hooks of the portable stand-ins that only the substitute host and the tests use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace lumaset::platform {

// The source answers like GetAsyncKeyState: top bit set while the key is down.
using KeyStateSource = std::int16_t (*)(void* context, int virtualKey);
void setKeyStateSource(KeyStateSource source, void* context);

// Where debugOutput's lines go: nowhere while none is set.
using DebugOutputSink = void (*)(void* context, const char* text);
void setDebugOutputSink(DebugOutputSink sink, void* context);
// The sink set now and its context, so that a listener can pass each line on to the one before it.
DebugOutputSink debugOutputSink(void** context);

// Number of portable threads started and not yet ended; lets tests prove that ended script
// threads are really gone.
int livePortableThreads();

// How many times threadSlot was read since the process started: what a caller asked the system
// to learn which thread it runs on.
std::uint64_t threadSlotReads();

// The next `count` creations of an event (or a thread) fail as the system's calls can fail.
void failEventCreations(int count);
void failThreadCreations(int count);

// The services a test can make fail one call at a time, each as its Win32 call fails: no event,
// an event not set, a wait that ends at once unsignalled, no thread, a wait for a thread's end
// that fails at once (and is tried again), a thread not cut off, a line of debug output lost, a
// key read as up, no memory for an object.
#define LUMASET_PORTABLE_SERVICES(X)                                                                    \
  X(createEvent) X(setEvent) X(waitEvent) X(createThread) X(waitThread) X(terminateThread) X(debugOutput) \
  X(isKeyDown) X(allocate)

enum class Service : std::uint8_t {
#define LUMASET_SERVICE_ID(name) name,
  LUMASET_PORTABLE_SERVICES(LUMASET_SERVICE_ID)
#undef LUMASET_SERVICE_ID
};

inline constexpr std::string_view kServiceNames[] = {
#define LUMASET_SERVICE_NAME(name) #name,
    LUMASET_PORTABLE_SERVICES(LUMASET_SERVICE_NAME)
#undef LUMASET_SERVICE_NAME
};
inline constexpr std::size_t kServices = std::size(kServiceNames);

// Counts every service's calls from 0 again, and makes the nth call of one service from now (from
// 1) fail; n 0 fails none.
void failNthCall(Service service, std::uint64_t n);
// As failNthCall, and every call of the service after that one fails too: a system that refuses
// the service for good.
void failEveryCallFrom(Service service, std::uint64_t n);
std::uint64_t callsOf(Service service);
// Whether the call armed by failNthCall has come and failed.
bool armedCallFailed();

// Held, each thread created from then on waits before its entry runs, as a thread does whose
// start the system delays, until the hold is let go: a start as slow as the test decides,
// whatever the machine's speed. A held thread whose end is awaited (waitThread) starts at once,
// so that a shutdown or fresh start still finds it gone within its bound. Not held by default.
void holdThreadStarts(bool held);

// Bounded waits (a time-out other than 0 and forever) on events and on threads' ends: how many
// were made and how many ran out. Only the host thread waits bounded, so they count what the host
// decided to wait for, whatever the machine's speed.
struct BoundedWaits {
  std::uint64_t made = 0;
  std::uint64_t timedOut = 0;
};
BoundedWaits boundedEventWaits();
BoundedWaits boundedThreadWaits();

// The next bounded wait of an event ends as if its time ran out just as the event was set: it
// waits however long the event takes, then leaves the signal pending and reports the time-out.
// Lets a test reach that race on every run.
void timeOutNextBoundedWaitAsItsEventIsSet();

// The threads blocked in a wait on the event at this moment.
int eventWaiters(Event event);

}  // namespace lumaset::platform
