#pragma once
// What the system says of itself, through the debug-output channel only (it keeps no files): at
// attachment, which host build it recognised and what it patched, or why it left the host alone;
// later, once, that a script thread could not be started.
#include <cstddef>

#include "bridge/patch_sites.h"

namespace lumaset {

inline constexpr std::size_t kReportSize = 256;
using ReportText = char[kReportSize];

// The texts, composed apart from saying them so that tests can read them.
void describePatched(const HostBuild& build, ReportText out);
void describeUnknownHost(const HostCheck& check, ReportText out);
void describeNotWritable(const HostBuild& build, const PatchWrite& refused, ReportText out);
void describeStartFailure(bool eventFailed, ReportText out);

void say(const ReportText text);
// Says describeStartFailure's text the first time a script thread cannot be started since the
// library was loaded, and nothing the next times.
void reportStartFailureOnce(bool eventFailed);

}  // namespace lumaset
