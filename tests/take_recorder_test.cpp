// The take recorder on its own: the stage's lines and a clock in, a take's lines out. Each case
// writes the deeds as the stage says them and the steps a user would have written for them.
#include "scenes/take_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scenes/scene.h"
#include "stage/stage_lines.h"

namespace {

using Lines = std::vector<std::string>;
using Heard = std::vector<std::pair<std::uint32_t, std::string>>;

Lines recorded(const Heard& heard) {
  scenes::TakeRecorder recorder;
  for (const auto& [ms, deed] : heard)
    recorder.hear(deed.starts_with("!") ? deed.substr(1) : scenes::concat({lumaset::stage_lines::kPrefix, deed}), ms);
  return recorder.lines();
}

TEST(TakeRecorder, EachDeedBecomesTheStepThatAsksForIt) {
  struct Case {
    const char* what;
    Heard heard;
    Lines steps;
  };
  const Case cases[] = {
      {"a chord, and a chord read twice while held",
       {{1000, "chord INSERT 9"}, {1660, "chord INSERT 9"}},
       {"chord INSERT 9", "chord INSERT 9"}},
      {"a section row, by its two keys",
       {{1000, "section LSHIFT Q"}, {1500, "section C SPACE"}},
       {"chord LSHIFT Q", "chord C SPACE"}},
      {"a menu's moves and choice: the value chosen, not the taps",
       {{1000, "chord INSERT 1"}, {1020, "menu actor open 1"}, {1100, "menu actor up 2"}, {1160, "menu actor up 3"},
        {1220, "menu actor down 2"}, {1300, "menu actor confirm 2"}},
       {"chord INSERT 1", "pick 2"}},
      {"a group's two menus, each its pick; a named model by its name",
       {{1000, "chord INSERT 2"}, {1020, "menu actor open 6"}, {1100, "menu actor confirm 6"}, {1120, "menu actor open 6"},
        {1200, "menu actor down BGA"}, {1300, "menu actor confirm BGA"}},
       {"chord INSERT 2", "pick 6", "pick BGA"}},
      {"the tutorial skipped and the stage ready",
       {{1000, "stage begins"}, {2000, "tutorial skipped"}, {2500, "stage ready"}},
       {"tap SPACE within 60000", "ready within 300000"}},
      {"doors, with time enough for the walk",
       {{30000, "door 22 in"}, {40000, "door 22 out"}},
       {"door 22 within 60000", "door 22 within 80000"}},
      {"a menu still open at the end, and other programs' lines: nothing",
       {{1000, "!some other program"}, {1100, "!Lumaset 2.2: game build A recognised; all four patch sites patched."},
        {1200, "chord INSERT 5"}, {1220, "menu car open 130"}, {1300, "menu car up 131"}},
       {"chord INSERT 5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recorded(c.heard), c.steps) << c.what;
}

// A gap up to a second is the stage's own time to read the next step; the rest of a longer one is
// kept as a pause, in tenths of a second, before the step, a menu's choice among them.
TEST(TakeRecorder, KeepsThePausesLongerThanTheStageNeeded) {
  EXPECT_EQ(recorded({{1000, "chord INSERT T"}, {2000, "chord INSERT 9"}, {3099, "chord INSERT 9"},
                      {5480, "chord INSERT 1"}, {5500, "menu actor open 1"}, {9000, "menu actor up 2"},
                      {9100, "menu actor confirm 2"}, {9150, "stage ended"}, {12000, "stage begins"},
                      {40000, "stage ready"}}),
            (Lines{"chord INSERT T", "chord INSERT 9", "chord INSERT 9", "pause 1300", "chord INSERT 1", "pause 2500",
                   "pick 2", "ready within 300000"}));
}

// The recorded file is a take as the language reads it: its comment, its start, the scene's
// timed lines kept at their times among the steps, a run to a minute past the last.
TEST(TakeRecorder, WritesATakeTheLanguageReads) {
  scenes::TakeRecorder recorder;
  const std::string prefix(lumaset::stage_lines::kPrefix);
  recorder.keepTimedLine("at 20000 player 2.47 962.943 9.973", 20000);
  recorder.hear(prefix + "stage ready", 40000);
  recorder.hear(prefix + "chord INSERT 0", 41000);
  recorder.hear(prefix + "menu time open 0", 41020);
  recorder.hear(prefix + "menu time down 23", 41100);
  recorder.hear(prefix + "menu time confirm 23", 41200);
  recorder.keepTimedLine("at 45000 player -962.73 146.11 9.4", 45000);
  recorder.hear(prefix + "door 22 in", 45100);
  const std::string file = recorder.file({"recorded for a test", "play it with lumaset-takes"});
  EXPECT_EQ(file,
            "# recorded for a test\n# play it with lumaset-takes\nat 0 take\nat 20000 player 2.47 962.943 9.973\n"
            "ready within 300000\nchord INSERT 0\npick 23\nat 45000 player -962.73 146.11 9.4\n"
            "door 22 within 90200\nrun 105100\n");
  const scenes::ParsedScenario parsed = scenes::parseScenario(file, "recorded.scn");
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  ASSERT_TRUE(parsed.scenario.take);
  EXPECT_EQ(parsed.scenario.take->steps.size(), 4u);
}

}  // namespace
