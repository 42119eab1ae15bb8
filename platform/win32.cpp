#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace lumaset::platform {

Event createEvent() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

bool setEvent(Event event) { return SetEvent(event) != FALSE; }

bool waitEvent(Event event, std::uint32_t timeoutMs) {
  return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

void closeEvent(Event event) { CloseHandle(event); }

Thread createThread(ThreadEntry entry, void* parameter) {
  return CreateThread(nullptr, 0, entry, parameter, 0, nullptr);
}

void exitThread() { ExitThread(0); }

// A wait that fails at once is tried once more: its caller takes a false for a thread that does
// not end, and cuts off a thread that may be leaving by itself with the runtime's locks held.
bool waitThread(Thread thread, std::uint32_t timeoutMs) {
  DWORD result = WaitForSingleObject(thread, timeoutMs);
  if (result == WAIT_FAILED) result = WaitForSingleObject(thread, timeoutMs);
  return result == WAIT_OBJECT_0;
}

// TerminateThread returns before the thread is gone; the bounded wait tells whether it is.
bool terminateThread(Thread thread) {
  TerminateThread(thread, 0);
  return waitThread(thread, 1000);
}

void closeThread(Thread thread) { CloseHandle(thread); }

void flushOtherThreadsWrites() { FlushProcessWriteBuffers(); }

void* allocate(std::size_t size) { return ::operator new(size, std::nothrow); }

namespace {
// Taken while the library loads, before any thread of the system runs. Without one (the process
// has used up its slots) every thread reads nullptr.
const DWORD threadSlotIndex = TlsAlloc();
}  // namespace

void setThreadSlot(void* value) {
  if (threadSlotIndex != TLS_OUT_OF_INDEXES) TlsSetValue(threadSlotIndex, value);
}

void* threadSlot() { return threadSlotIndex == TLS_OUT_OF_INDEXES ? nullptr : TlsGetValue(threadSlotIndex); }

void debugOutput(const char* text) { OutputDebugStringA(text); }

bool isKeyDown(int virtualKey) {
  return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

std::optional<std::uint32_t> changeProtection(void* address, std::size_t size, std::uint32_t protection) {
  DWORD old = 0;
  if (VirtualProtect(address, size, protection, &old) == FALSE) return std::nullopt;
  return old;
}

void flushInstructionCache(const void* address, std::size_t size) {
  FlushInstructionCache(GetCurrentProcess(), address, size);
}

}  // namespace lumaset::platform
