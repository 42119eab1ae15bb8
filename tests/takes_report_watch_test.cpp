// What lumaset-takes.exe makes of the debug output: only the game's lines count, the game being
// the process that said the DLL's report, and nothing heard is more than a line to show.
#include "tools/takes/report_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/report.h"

namespace {

using takes::GameState;
using takes::Heard;
using takes::ReportWatch;

const std::string kPatched = LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".";
const std::string kStageLine = "Lumaset stage 1: chord INSERT 1";

TEST(TakesReportWatch, TheProcessThatSaidTheReportIsTheGame) {
  ReportWatch watch;
  EXPECT_EQ(watch.hear(40, "some other program's line"), Heard::ignored);
  EXPECT_EQ(watch.hear(40, kStageLine), Heard::ignored) << "a stage line before any report";
  EXPECT_EQ(watch.state(), GameState::notSeen);
  // A process that speaks the stage's words before any report is remembered, so that the advice
  // can tell a game started too early from no game at all.
  EXPECT_EQ(watch.unannounced(), 40u);
  EXPECT_EQ(watch.hear(7, kPatched), Heard::report);
  EXPECT_EQ(watch.state(), GameState::patched);
  EXPECT_EQ(watch.gameProcess(), 7u);
  EXPECT_EQ(watch.hear(7, kStageLine), Heard::fromTheGame);
  // The right words from the wrong process, then the right process with other words: a line counts
  // only when both fit.
  EXPECT_EQ(watch.hear(8, kStageLine), Heard::ignored) << "the system's words from another process";
  EXPECT_EQ(watch.hear(7, "not the system's"), Heard::ignored) << "the game's own lines";
  // Another process's report while the game runs is not the game's.
  EXPECT_EQ(watch.hear(9, kPatched), Heard::otherGame);
  EXPECT_EQ(watch.hear(9, kStageLine), Heard::ignored);
  EXPECT_EQ(watch.hear(7, kPatched), Heard::report) << "the game's own report again";
  // The game started again: once its process has ended, the new process is the game from its
  // report on.
  watch.gameEnded();
  EXPECT_FALSE(watch.gameRuns());
  // The same report from process 9 was otherGame above; the end of process 7 in between makes it
  // the game's, and from then on 7's lines no longer count.
  EXPECT_EQ(watch.hear(9, kPatched), Heard::report);
  EXPECT_EQ(watch.hear(7, kStageLine), Heard::ignored);
  EXPECT_EQ(watch.hear(9, kStageLine), Heard::fromTheGame);
}

TEST(TakesReportWatch, ReportsThatPatchedNothingLeaveTheGameAlone) {
  const std::string texts[] = {
      LUMASET_REPORT_PREFIX "this game is neither build A nor build B; " LUMASET_NOTHING_PATCHED " (no call).",
      LUMASET_REPORT_PREFIX "game build B " LUMASET_BUILD_RECOGNISED ", but " LUMASET_NOTHING_PATCHED
                            ": the code at 0x5F4F5A could not be made writable.",
  };
  for (const std::string& text : texts) {
    // A fresh watch for each text: a leftAlone kept from the first would hide a second report that
    // was not read.
    ReportWatch watch;
    EXPECT_EQ(watch.hear(3, text), Heard::report) << text;
    EXPECT_EQ(watch.state(), GameState::leftAlone) << text;
  }
}

TEST(TakesReportWatch, AnotherVersionIsNamedAndNotRead) {
  ReportWatch watch;
  // Apart from its version this is worded as a patched report, so the version alone keeps the
  // state at notSeen.
  EXPECT_EQ(watch.hear(5, "Lumaset 9.7: game build A recognised; all four patch sites patched."), Heard::otherVersion);
  EXPECT_EQ(watch.otherVersion(), "9.7");
  EXPECT_EQ(watch.state(), GameState::notSeen);
  EXPECT_NE(takes::noReportAdvice(watch).find("Lumaset 9.7"), std::string::npos);
}

TEST(TakesReportWatch, NoReportAdviceSaysWhatToDo) {
  ReportWatch none;
  EXPECT_NE(takes::noReportAdvice(none).find("is the game running with Lumaset loaded?"), std::string::npos);
  ReportWatch late;
  late.hear(12, kStageLine);
  EXPECT_NE(takes::noReportAdvice(late).find("started before lumaset-takes"), std::string::npos);
}

TEST(TakesReportWatch, AnyBytesAreOnlyALineToShow) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // A line end is dropped, a control byte or one beyond ASCII is written as its hex value, so an
  // escape sequence cannot act on a console, and 400 characters are cut to 300 with a mark. The
  // NUL row gives its length, 10, because a string made from the bare literal would stop after
  // "nul".
  const Case cases[] = {
      {"plain", "plain"},
      {"end of line\n", "end of line"},
      {std::string("nul\0inside", 10), "nul\\x00inside"},
      {"\x1B[2Jclear", "\\x1B[2Jclear"},
      {"\xC3\xA9t\xC3\xA9", "\\xC3\\xA9t\\xC3\\xA9"},
      {std::string(400, 'x'), std::string(300, 'x') + " [...]"},
  };
  for (const Case& c : cases) EXPECT_EQ(takes::shownLine(c.text), c.shown);
  ReportWatch watch;
  // The report is recognised by how it begins, so the 100000 bytes behind it change only how much
  // is kept.
  const std::string huge = kPatched + std::string(100000, '\x01');
  EXPECT_EQ(watch.hear(1, huge), Heard::report);
  EXPECT_EQ(watch.report().size(), takes::kMostLineBytes) << "a line is kept to the buffer's room";
  EXPECT_EQ(watch.hear(2, ""), Heard::ignored);
  // No version follows the name here, and the next line has the colon with no version before it.
  // Both are ignored rather than taken for another version's report.
  EXPECT_EQ(watch.hear(2, "Lumaset "), Heard::ignored);
  EXPECT_EQ(watch.hear(2, "Lumaset : x"), Heard::ignored);
}

}  // namespace
