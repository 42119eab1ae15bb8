#include "bridge/report.h"

#include <cstdint>

#include "bridge/version.h"
#include "platform/platform.h"

namespace lumaset {
namespace {

constexpr const char* kPrefix = "Lumaset " LUMASET_VERSION ": ";

bool startFailureReported = false;
bool outOfMemoryReported = false;

// Builds a text in place, cut short (and still terminated) where it would not fit: what a report
// needs of a formatter, texts and fixed-width hexadecimal numbers, without the C library's. A
// report is said a few times a run: each piece is one call, not copied into every caller.
class Writer {
 public:
  Writer(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }
  [[gnu::noinline]] Writer& text(const char* text) {
    while (*text != '\0') letter(*text++);
    return *this;
  }
  [[gnu::noinline]] Writer& letter(char letter) {
    if (used_ + 1 >= size_) return *this;
    out_[used_++] = letter;
    out_[used_] = '\0';
    return *this;
  }
  // Upper-case digits, at least `digits` of them: 0x%06X's digits are hex(value, 6).
  [[gnu::noinline]] Writer& hex(std::uint32_t value, int digits) {
    char reversed[8];
    int count = 0;
    do {
      reversed[count++] = "0123456789ABCDEF"[value & 0xFu];
      value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < digits; ++pad) letter('0');
    while (count > 0) letter(reversed[--count]);
    return *this;
  }
  [[gnu::noinline]] Writer& address(std::uintptr_t value) { return text("0x").hex(static_cast<std::uint32_t>(value), 6); }

 private:
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

void describeUnreadableBuildByte(Writer& out) {
  out.text("the build byte at ").address(kBuildByteAddress).text(" cannot be read");
}

void describeNoCall(Writer& out, std::uintptr_t callee, std::uintptr_t site) {
  out.text("no call to ").address(callee).text(" at ").address(site - kRel32InstructionSize);
}

// Where the first difference stands, in the words of a user who compares builds. A host whose
// build byte cannot be read names no build at all.
void describeMismatch(const HostCheck& check, Writer& out) {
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
  Writer text(out, kReportSize);
  text.text(kPrefix).text("this game is neither build A nor build B; nothing was patched (");
  if (check.build != nullptr) text.text("build ").letter(check.build->name).text(": ");
  describeMismatch(check, text);
  text.text(").");
}

void describePatching(const HostBuild& build, const PatchPlan& plan, const PatchResult& result, ReportText out) {
  Writer text(out, kReportSize);
  text.text(kPrefix).text("game build ").letter(build.name);
  if (result.patched) {
    text.text(" recognised; all four patch sites patched");
  } else {
    text.text(" recognised, but nothing was patched: the code at ")
        .address(plan[result.refusedRange].address)
        .text(" could not be made writable");
  }
  std::size_t named = 0, toName = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) toName += result.keptWritable(i);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!result.keptWritable(i)) continue;
    const char* joint = named == 0 ? (result.patched ? ", but" : ", and") : (named + 1 == toName ? " and" : ",");
    text.text(joint).text(" the code at ").address(plan[i].address).text(" stayed writable (protection 0x");
    text.hex(result.stayedAt[i], 2).text(", not 0x").hex(result.wanted[i], 2).text(")");
    ++named;
  }
  text.text(".");
}

void describeStartFailure(bool eventFailed, ReportText out) {
  Writer(out, kReportSize)
      .text(kPrefix)
      .text("a script thread could not be started (")
      .text(eventFailed ? "an event could not be created" : "the thread could not be created")
      .text("); what it runs will not run.");
}

void describeOutOfMemory(ReportText out) {
  Writer(out, kReportSize)
      .text(kPrefix)
      .text("memory ran out, so Lumaset stopped; the game goes on without it until it starts its scripts "
            "afresh.");
}

void say(const ReportText text) { platform::debugOutput(text); }

void reportStartFailureOnce(bool eventFailed) {
  if (startFailureReported) return;
  startFailureReported = true;
  ReportText text;
  describeStartFailure(eventFailed, text);
  say(text);
}

void reportOutOfMemoryOnce() {
  if (outOfMemoryReported) return;
  outOfMemoryReported = true;
  ReportText text;
  describeOutOfMemory(text);
  say(text);
}

}  // namespace lumaset
