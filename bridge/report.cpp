#include "bridge/report.h"

#include <cstdio>

#include "bridge/version.h"
#include "platform/platform.h"

namespace lumaset {
namespace {

constexpr const char* kPrefix = LUMASET_REPORT_PREFIX;

bool startFailureReported = false;

void describeUnreadableBuildByte(char* out, std::size_t size) {
  std::snprintf(out, size, "the build byte at 0x%06X cannot be read", static_cast<unsigned>(kBuildByteAddress));
}

// Where the first difference stands, in the words of a user who compares builds. A host whose
// build byte cannot be read names no build at all.
void describeMismatch(const HostCheck& check, char* out, std::size_t size) {
  if (check.build == nullptr) return describeUnreadableBuildByte(out, size);
  const HostBuild& b = *check.build;
  const auto callAt = [](std::uintptr_t site) { return static_cast<unsigned>(site - kRel32InstructionSize); };
  switch (check.mismatch) {
    case HostMismatch::stepCall:
      std::snprintf(out, size, "no call to 0x%06X at 0x%06X", static_cast<unsigned>(b.addresses.processCommand),
                    callAt(b.sites.scriptStep));
      return;
    case HostMismatch::shutdownCall:
      std::snprintf(out, size, "no call to 0x%06X at 0x%06X",
                    static_cast<unsigned>(b.addresses.shutdownContinuation), callAt(b.sites.scriptShutdown));
      return;
    case HostMismatch::resetCall:
      std::snprintf(out, size, "no call to 0x%06X at 0x%06X", static_cast<unsigned>(b.addresses.resetContinuation),
                    callAt(b.sites.scriptReset));
      return;
    case HostMismatch::textLookup:
      std::snprintf(out, size, "the text lookup at 0x%06X does not begin with its known code",
                    callAt(b.sites.textLookup));
      return;
    case HostMismatch::unreadable:
      std::snprintf(out, size, "the code at 0x%06X cannot be read", static_cast<unsigned>(check.unreadableAt));
      return;
    case HostMismatch::buildByteUnreadable:
    case HostMismatch::none: break;
  }
  describeUnreadableBuildByte(out, size);
}

}  // namespace

void describeUnknownHost(const HostCheck& check, ReportText out) {
  char why[160];
  describeMismatch(check, why, sizeof why);
  if (check.build == nullptr) {
    std::snprintf(out, kReportSize, "%sthis game is neither build A nor build B; " LUMASET_NOTHING_PATCHED " (%s).", kPrefix, why);
    return;
  }
  std::snprintf(out, kReportSize, "%sthis game is neither build A nor build B; " LUMASET_NOTHING_PATCHED " (build %c: %s).",
                kPrefix, check.build->name, why);
}

void describePatching(const HostBuild& build, const PatchPlan& plan, const PatchResult& result, ReportText out) {
  int used = result.patched
                 ? std::snprintf(out, kReportSize, "%sgame build %c " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED, kPrefix,
                                 build.name)
                 : std::snprintf(out, kReportSize,
                                 "%sgame build %c " LUMASET_BUILD_RECOGNISED ", but " LUMASET_NOTHING_PATCHED ": the code at 0x%06X could not be "
                                 "made writable",
                                 kPrefix, build.name, static_cast<unsigned>(plan[result.refusedRange].address));
  std::size_t named = 0, toName = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) toName += result.keptWritable(i);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!result.keptWritable(i)) continue;
    const char* joint = named == 0 ? (result.patched ? ", but" : ", and") : (named + 1 == toName ? " and" : ",");
    used += std::snprintf(out + used, kReportSize - static_cast<std::size_t>(used),
                          "%s the code at 0x%06X stayed writable (protection 0x%02X, not 0x%02X)", joint,
                          static_cast<unsigned>(plan[i].address), static_cast<unsigned>(result.stayedAt[i]),
                          static_cast<unsigned>(result.wanted[i]));
    ++named;
  }
  std::snprintf(out + used, kReportSize - static_cast<std::size_t>(used), ".");
}

void describeStartFailure(bool eventFailed, ReportText out) {
  std::snprintf(out, kReportSize, "%sa script thread could not be started (%s); what it runs will not run.", kPrefix,
                eventFailed ? "an event could not be created" : "the thread could not be created");
}

void say(const ReportText text) { platform::debugOutput(text); }

void reportStartFailureOnce(bool eventFailed) {
  if (startFailureReported) return;
  startFailureReported = true;
  ReportText text;
  describeStartFailure(eventFailed, text);
  say(text);
}

}  // namespace lumaset
