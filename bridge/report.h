#pragma once
// What the system says of itself, through the debug-output channel only (it keeps no files): at
// attachment, which host build it recognised and what it patched, or why it left the host alone;
// later, once, that a script thread could not be started, and once that memory ran out.
#include <cstddef>

#include "bridge/patch_sites.h"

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

void say(const ReportText text);
// Says describeStartFailure's text the first time a script thread cannot be started since the
// library was loaded, and nothing the next times.
void reportStartFailureOnce(bool eventFailed);
// Says describeOutOfMemory's text the first time memory runs out since the library was loaded.
void reportOutOfMemoryOnce();

}  // namespace lumaset
