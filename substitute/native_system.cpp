#include "substitute/native_system.h"

#include "bridge/attach.h"
#include "bridge/hooks.h"
#include "bridge/scheduler.h"
#include "platform/platform.h"
#include "stage/system.h"
#if defined(LUMASET_PORTABLE_PLATFORM)
#include "platform/portable.h"
#endif

namespace substitute {
namespace {

SubstituteHost* activeHost = nullptr;
char anchor;

void LUMASET_HOST_THISCALL processCommandEntry(HostScript* record) { activeHost->processCommand(record); }

[[maybe_unused]] std::int16_t keyStateEntry(void* host, int virtualKey) {
  return static_cast<SubstituteHost*>(host)->keyState(virtualKey);
}

#if defined(LUMASET_PORTABLE_PLATFORM)
// The host hears the debug output as a listener in the game would; a sink set before the host
// (a test that keeps the report) still gets every line.
lumaset::platform::DebugOutputSink sinkBefore = nullptr;
void* sinkBeforeContext = nullptr;

void hearDebugOutput(void* host, const char* text) {
  static_cast<SubstituteHost*>(host)->said(text);
  if (sinkBefore != nullptr) sinkBefore(sinkBeforeContext, text);
}
#endif

}  // namespace

void NativeSystem::attach(SubstituteHost& host) {
  activeHost = &host;
  lumaset::installSystemScripts();
  lumaset::attachSubstituteHost(&processCommandEntry, host.scriptSpaceBase());
#if defined(LUMASET_PORTABLE_PLATFORM)
  lumaset::platform::setKeyStateSource(&keyStateEntry, &host);
  sinkBefore = lumaset::platform::debugOutputSink(&sinkBeforeContext);
  lumaset::platform::setDebugOutputSink(&hearDebugOutput, &host);
#endif
}

// On the Win32 platform the keys are the real asynchronous key state.
void NativeSystem::detach() {
#if defined(LUMASET_PORTABLE_PLATFORM)
  lumaset::platform::setKeyStateSource(nullptr, nullptr);
  lumaset::platform::setDebugOutputSink(sinkBefore, sinkBeforeContext);
  sinkBefore = nullptr;
  sinkBeforeContext = nullptr;
#endif
  activeHost = nullptr;
}

// The instruction field is 32 bits wide; the system's command buffer must lie within 4 GiB above
// the base. Every static of one image is within 2 GiB of every other, so a base 2 GiB below one
// of ours will do in a 64-bit process as in a 32-bit one.
std::uintptr_t NativeSystem::scriptSpaceBase() const {
  return reinterpret_cast<std::uintptr_t>(&anchor) - std::uintptr_t{0x80000000u};
}

void NativeSystem::stepScript(HostScript* record) { lumaset::onScriptStep(record); }
void NativeSystem::scriptsShutdown() { lumaset::onScriptShutdown(); }
void NativeSystem::scriptsFreshStart() { lumaset::onScriptReset(); }
const char16_t* NativeSystem::customText(const char* key) { return lumaset::customTextFor(key); }

}  // namespace substitute
