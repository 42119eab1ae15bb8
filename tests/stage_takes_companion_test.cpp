// The companion hears the game as the simulator does: the simulator plays a take closed-loop on
// the substitute host, handing its take every stage line from the run's start; the companion is
// handed the same lines at the same times, with the start key at the take's time, and must
// press and release the very keys the simulator's take did. The stage here opens a menu before the
// take starts, which a companion that heard only while a take runs would miss. (A stage test: the
// stage's keys are scripted natively only.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/report.h"
#include "chord_names.h"
#include "bridge/scheduler.h"
#include "records/record.h"
#include "scenes/scene.h"
#include "substitute/native_system.h"
#include "tools/takes/companion.h"

namespace {

using Deeds = std::vector<std::string>;

class KeyHands final : public takes::Hands {
 public:
  bool press(std::span<const int> keys) override {
    deeds.push_back("down " + takes::keyNames(keys));
    return true;
  }
  void release(std::span<const int> keys) override { deeds.push_back("up " + takes::keyNames(keys)); }
  void releaseAll() override {}
  void say(std::uint32_t, std::string_view, bool) override {}
  Deeds deeds;
};

// The menu opened by the scene's own keys at 32 s; the take, from 34 s, steps it to 6 and
// chooses.
const std::string kScene =
    "at 20000 player 2.47 962.943 9.973\nat 20000 down SPACE\nat 30000 up SPACE\n"
    "at 32000 press " + chord_names::sceneChordOf<lumaset::createActorGroup>(1) +
    " for 400\nat 34000 take\ntap PRIOR 2\npick 6\nrun 50000\n";

TEST(TakesCompanion, HearsTheGameAsTheSimulatorDoes) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(kScene, "t.scn");
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  const records::RunResult run = records::runScenario(parsed.scenario, system, records::RunOutputs{});
  ASSERT_TRUE(run.takeFinished) << run.takeFailure;

  Deeds simulated;
  std::vector<const records::TraceEntry*> said;
  for (const records::TraceEntry& entry : run.entries) {
    if (entry.kind == records::TraceEntry::Kind::said) said.push_back(&entry);
    if (entry.kind == records::TraceEntry::Kind::event && entry.source == std::string("take") &&
        (entry.what.starts_with("down ") || entry.what.starts_with("up ")))
      simulated.push_back(entry.what);
  }
  ASSERT_FALSE(simulated.empty());

  const std::string file = testing::TempDir() + "companion_hears_as_the_simulator.scn";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(kScene.data(), 1, kScene.size(), out);
  std::fclose(out);
  KeyHands hands;
  takes::CompanionOptions options;
  options.take = file;
  takes::Companion companion(options, hands);
  ASSERT_TRUE(companion.begin());
  constexpr std::uint32_t kGame = 9;
  companion.hear(kGame, LUMASET_REPORT_PREFIX "game build A " LUMASET_BUILD_RECOGNISED "; " LUMASET_ALL_PATCHED ".", 0);
  companion.inFront(true, 0);
  bool started = false;
  for (const records::TraceEntry* line : said) {
    if (!started && line->timeMs >= parsed.scenario.take->startMs) {
      companion.startKey(parsed.scenario.take->startMs);
      started = true;
    }
    companion.hear(kGame, line->what, line->timeMs);
    companion.tick(line->timeMs);
  }
  EXPECT_EQ(hands.deeds, simulated);
  EXPECT_FALSE(companion.playing()) << "the take played to its end";
}

}  // namespace
