#pragma once
// The operating-system services the system uses, and nothing else. The Win32 implementation
// calls the real kernel and keyboard functions; the portable one stands in for them with standard
// threads, mutexes and condition variables so that the system code runs natively.
#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(_WIN32)
#define LUMASET_THREAD_ENTRY __stdcall
#else
#define LUMASET_THREAD_ENTRY
#endif
// The portable platform: natively always, and under Windows for the simulator, which builds the
// system code on it too.
#if !defined(_WIN32) && !defined(LUMASET_PORTABLE_PLATFORM)
#define LUMASET_PORTABLE_PLATFORM 1
#endif

namespace lumaset::platform {

using Event = void*;   // auto-reset, unnamed; nullptr when it could not be created
using Thread = void*;  // a running operating-system thread; nullptr when it could not be created

// The Win32 entry-point shape: one pointer parameter, a 32-bit exit code.
using ThreadEntry = unsigned long(LUMASET_THREAD_ENTRY*)(void* parameter);

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
inline constexpr std::uint32_t kPageExecuteReadWrite = 0x40;

// An auto-reset event, initially unsignalled: each set releases exactly one wait, or stays
// pending until the next wait consumes it.
Event createEvent();
bool setEvent(Event event);
// True when the event was signalled, false when the time-out ran out first.
bool waitEvent(Event event, std::uint32_t timeoutMs);
void closeEvent(Event event);

// Creates a thread that runs at once with default security and stack size.
Thread createThread(ThreadEntry entry, void* parameter);
// Ends the calling thread where it stands: nothing more of its code runs and nothing of the
// process is left holding for it. Win32 runs no destructor of the thread's stack; the portable
// stand-in unwinds it, so no object on a script thread's stack may do anything in its destructor
// that matters. Returns only when called while the thread is already leaving (from a destructor
// run by that unwinding); the caller then does nothing further.
void exitThread();
// True once the thread has ended, false when the time-out ran out first. A wait the system fails
// at once is tried once more.
bool waitThread(Thread thread, std::uint32_t timeoutMs);
// The last resort for a thread that does not end by itself: Win32 cuts it off; the portable
// stand-in cannot, and makes it leave from the wait it is blocked in or at its next wait (waiting
// a while for that). True when the
// thread has surely ended,
// false when it may still be running (what it uses must then be left alone for good).
bool terminateThread(Thread thread);
// Releases the handle of a thread; the thread itself is not affected.
void closeThread(Thread thread);

// Storage for one object of the system, released by delete; nullptr when memory has run out.
void* allocate(std::size_t size);

// One word of the calling thread's own, nullptr until the thread sets it. A call to the system on
// Win32 (TlsGetValue), so only what is rare reads it: the scheduler knows which script thread runs
// at every hand-off, and asks a thread itself only while another may run beside it.
void setThreadSlot(void* value);
void* threadSlot();

// Says a line through the system's debug-output channel (OutputDebugStringA): the one way the
// system tells what it did, since it writes no files. Natively the line goes to whatever sink the
// substitute host set, or nowhere.
void debugOutput(const char* text);

// True while the top bit of the key's asynchronous state is set.
bool isKeyDown(int virtualKey);

// Changes the protection of a range and returns the old protection, or nothing when the range
// keeps the protection it had because the change was refused.
std::optional<std::uint32_t> changeProtection(void* address, std::size_t size, std::uint32_t protection);
void flushInstructionCache(const void* address, std::size_t size);

}  // namespace lumaset::platform
