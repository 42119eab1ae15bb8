#pragma once
// What the system says of itself, through the debug-output channel only (it keeps no files): at
// attachment, which host build it recognised and what it patched, or why it left the host alone;
// later, once each, that a script thread could not be started or made ahead, that memory ran
// out, that Windows kept refusing the scripts' events, and that a command was let go on in flight.
#include <cstddef>

#include "bridge/patch_sites.h"
#include "bridge/version.h"

// Every line the system says begins with its name and version; the words that tell a reader
// whether attachment patched the game stand in one place, for the texts and their readers.
#define LUMASET_REPORT_PREFIX "Lumaset " LUMASET_VERSION ": "
#define LUMASET_ALL_PATCHED "all four patch sites patched"
#define LUMASET_NOTHING_PATCHED "nothing was patched"
#define LUMASET_BUILD_RECOGNISED "recognised"

namespace lumaset {

// Room for the longest text: every range named as having stayed writable.
inline constexpr std::size_t kReportSize = 512;
using ReportText = char[kReportSize];

// The texts, composed apart from saying them so that tests can read them.
void describeUnknownHost(const HostCheck& check, ReportText out);
// A known build: patched, or nothing patched because a range could not be made writable; either
// way, each range whose protection could not be given back.
void describePatching(const HostBuild& build, const PatchPlan& plan, const PatchResult& result, ReportText out);
void describeStartFailure(bool eventFailed, ReportText out);
void describeOutOfMemory(ReportText out);
void describeStandbyFailure(ReportText out);
void describeEventsRefused(ReportText out);
void describeCommandLetGo(ReportText out);

void say(const ReportText text);
// Says describeStartFailure's text the first time a script thread cannot be started since the
// library was loaded, and nothing the next times.
void reportStartFailureOnce(bool eventFailed);
// Says describeOutOfMemory's text the first time memory runs out since the library was loaded.
void reportOutOfMemoryOnce();
// Each says its text the first time since the library was loaded: a start makes its own thread
// because one to be made ahead could not be created; the system kept refusing to set or wait on the scripts' events, so they
// stopped; the host went on while a command was still under way.
void reportStandbyFailureOnce();
void reportEventsRefusedOnce();
void reportCommandLetGoOnce();

}  // namespace lumaset
