/*
 * Turns the outcome of attachment, and failures met later, into single sentences for the debug
 * output. The describe functions fill a caller's buffer through a TextWriter given kReportSize as
 * its limit, and say passes a finished buffer on. The two attachment texts are only composed here,
 * so their caller has to say them. The later failures also have a reporting function each, which
 * composes and says its text at most once, guarded by a flag that nothing here clears again.
 */
#include "bridge/report.h"

#include <cstdint>

#include "bridge/scheduler.h"
#include "bridge/text_writer.h"
#include "bridge/version.h"
#include "platform/platform.h"

namespace lumaset {
namespace {

constexpr const char* kPrefix = LUMASET_REPORT_PREFIX;

// One flag for each text, so that reporting one kind of failure does not silence another.
bool startFailureReported = false;
bool outOfMemoryReported = false;
bool standbyFailureReported = false;
bool eventsRefusedReported = false;
bool commandLetGoReported = false;

// The text is composed only on the call that says it, in a buffer on the stack, so the buffer
// itself needs no heap even when memory has run out.
void sayOnce(bool& said, void (*describe)(ReportText)) {
  if (said) return;
  said = true;
  ReportText text;
  describe(text);
  say(text);
}

void describeUnreadableBuildByte(TextWriter& out) {
  out.text("the build byte at ").address(kBuildByteAddress).text(" cannot be read");
}

// A site is the address behind the CALL, so the text names the CALL's opcode byte: for site
// 0x44FDBA that is 0x44FDB5.
void describeNoCall(TextWriter& out, std::uintptr_t callee, std::uintptr_t site) {
  out.text("no call to ").address(callee).text(" at ").address(site - kRel32InstructionSize);
}

// Where the first difference stands, in the words of a user who compares builds. A host whose
// build byte cannot be read names no build at all.
void describeMismatch(const HostCheck& check, TextWriter& out) {
  // This test has to come before the dereference below: checkHost answers a null build when the
  // build byte cannot be read.
  if (check.build == nullptr) return describeUnreadableBuildByte(out);
  const HostBuild& b = *check.build;
  switch (check.mismatch) {
    case HostMismatch::stepCall: return describeNoCall(out, b.addresses.processCommand, b.sites.scriptStep);
    case HostMismatch::shutdownCall:
      return describeNoCall(out, b.addresses.shutdownContinuation, b.sites.scriptShutdown);
    case HostMismatch::resetCall: return describeNoCall(out, b.addresses.resetContinuation, b.sites.scriptReset);
    case HostMismatch::textLookup:
      out.text("the text lookup at ")
          .address(b.sites.textLookup - kRel32InstructionSize)
          .text(" does not begin with its known code");
      return;
    case HostMismatch::unreadable:
      out.text("the code at ").address(check.unreadableAt).text(" cannot be read");
      return;
    case HostMismatch::buildByteUnreadable:
    case HostMismatch::none: break;
  }
  describeUnreadableBuildByte(out);
}

}  // namespace

void describeUnknownHost(const HostCheck& check, ReportText out) {
  // The size is passed explicitly because an array parameter such as out is really a pointer and
  // carries no length.
  TextWriter text(out, kReportSize);
  text.text(kPrefix).text("this game is neither build A nor build B; " LUMASET_NOTHING_PATCHED " (");
  // The build named here is only the one the build byte points to, whose addresses the host was
  // compared with.
  if (check.build != nullptr) text.text("build ").letter(check.build->name).text(": ");
  describeMismatch(check, text);
  text.text(").");
}

void describePatching(const HostBuild& build, const PatchPlan& plan, const PatchResult& result, ReportText out) {
  TextWriter text(out, kReportSize);
  text.text(kPrefix).text("game build ").letter(build.name);
  if (result.patched) {
    text.text(" " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED);
  } else {
    // refusedRange indexes the plan and has a meaning only in this branch. The address is where
    // the write would begin, so for a CALL it is the displacement at site - 4, not the opcode.
    text.text(" " LUMASET_BUILD_RECOGNISED ", but " LUMASET_NOTHING_PATCHED ": the code at ")
        .address(plan[result.refusedRange].address)
        .text(" could not be made writable");
  }
  std::size_t named = 0, toName = 0;
  // Counted beforehand, so that the loop below can tell when it reaches the last range to name.
  for (std::size_t i = 0; i < plan.size(); ++i) toName += result.keptWritable(i);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!result.keptWritable(i)) continue;
    // With three ranges after a successful patching the joints are ", but", "," and " and"; a
    // single range gets just the first. When nothing was patched the list opens with ", and",
    // since it adds to bad news.
    const char* joint = named == 0 ? (result.patched ? ", but" : ", and") : (named + 1 == toName ? " and" : ",");
    text.text(joint).text(" the code at ").address(plan[i].address).text(" stayed writable (protection 0x");
    text.hex(result.stayedAt[i], 2).text(", not 0x").hex(result.wanted[i], 2).text(")");
    ++named;
  }
  text.text(".");
}

void describeStartFailure(bool eventFailed, ReportText out) {
  TextWriter(out, kReportSize)
      .text(kPrefix)
      .text("a script thread could not be started (")
      .text(eventFailed ? "an event could not be created" : "the thread could not be created")
      .text("); what it runs will not run.");
}

void describeOutOfMemory(ReportText out) {
  TextWriter(out, kReportSize)
      .text(kPrefix)
      .text("memory ran out, so Lumaset stopped; the game goes on without it until it starts its scripts "
            "afresh.");
}

void describeStandbyFailure(ReportText out) {
  TextWriter(out, kReportSize)
      .text(kPrefix)
      .text("a script thread could not be made ahead (the thread could not be created); it is made when "
            "its script starts.");
}

void describeEventsRefused(ReportText out) {
  TextWriter(out, kReportSize)
      .text(kPrefix)
      .text("Windows kept refusing the events of Lumaset's scripts, so Lumaset stopped; the game goes on "
            "without it until it starts its scripts afresh.");
}

// The seconds come from the constant, not from handBackLimitMs(), so a program that links a
// shorter limit still gets this number. The division drops any fraction of a second.
void describeCommandLetGo(ReportText out) {
  TextWriter(out, kReportSize)
      .text(kPrefix)
      .text("one of Lumaset's commands to the game took over ")
      .decimal(static_cast<std::int32_t>(2 * kHandBackLimitMs / 1000))
      .text(" seconds, so the game went on before it ended.");
}

void say(const ReportText text) { platform::debugOutput(text); }

// Does not go through sayOnce, whose function pointer has no room for eventFailed. Both causes
// share one flag, so after a failed event a failed thread is no longer reported.
void reportStartFailureOnce(bool eventFailed) {
  if (startFailureReported) return;
  startFailureReported = true;
  ReportText text;
  describeStartFailure(eventFailed, text);
  say(text);
}

void reportOutOfMemoryOnce() { sayOnce(outOfMemoryReported, &describeOutOfMemory); }
void reportStandbyFailureOnce() { sayOnce(standbyFailureReported, &describeStandbyFailure); }
void reportEventsRefusedOnce() { sayOnce(eventsRefusedReported, &describeEventsRefused); }
void reportCommandLetGoOnce() { sayOnce(commandLetGoReported, &describeCommandLetGo); }

}  // namespace lumaset
