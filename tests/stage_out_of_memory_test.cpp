// Memory runs out on the stage thread: the system says so once, stops at once without holding the
// host for its hand-back limit, issues nothing more from any thread, and starts over when the game
// starts its scripts afresh.
#include <string>
#include <vector>

#include "bridge/version.h"
#include "platform/portable.h"
#include "stage/stage_lines.h"
#include "stage_fixture.h"

namespace {

using namespace stage_testing;
using lumaset::platform::Service;

// The DLL's report, without the stage's lines of what it acted on.
std::vector<std::string> said;
void keep(void*, const char* text) {
  if (std::string_view(text).rfind(lumaset::stage_lines::kPrefix, 0) != 0) said.emplace_back(text);
}

class OutOfMemoryTest : public StageTest {
 protected:
  void SetUp() override {
    said.clear();
    lumaset::platform::setDebugOutputSink(&keep, nullptr);
  }
  void TearDown() override {
    lumaset::platform::failNthCall(Service::allocate, 0);
    StageTest::TearDown();
    lumaset::platform::setDebugOutputSink(nullptr, nullptr);
  }

  bool issuedSince(std::size_t from, std::string_view prefix) const {
    const auto& all = host->commands();
    for (std::size_t i = from; i < all.size(); ++i)
      if (renderLine(all[i]).rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(OutOfMemoryTest, TheStageEndsWhereItStandsSaysSoAndAFreshStartRunsAgain) {
  enterMainLoop();
  const std::uint32_t endsBefore = lumaset::outOfMemoryEnds;
  const std::uint64_t timedOutBefore = lumaset::platform::boundedEventWaits().timedOut;
  const std::size_t from = mark();
  // Casting group 1 removes its ped, finds the spot beside the player and makes the new actor:
  // there memory runs out.
  lumaset::platform::failNthCall(Service::allocate, 1);
  down(lumaset::chordOf<lumaset::createActorGroup>(1), {Key::pageUp});
  host->runUntil(host->now() + 2000);
  up(lumaset::chordOf<lumaset::createActorGroup>(1), {Key::pageUp});
  ASSERT_TRUE(lumaset::platform::armedCallFailed());
  expectStage(from, Lines{"wait(0)", "destroyActor({g1p1})", besidePlayer()});
  EXPECT_EQ(lumaset::outOfMemoryEnds, endsBefore + 1);
  EXPECT_EQ(lumaset::platform::boundedEventWaits().timedOut, timedOutBefore) << "the host waited out a hand-back";
  // Said once a process: by this run, when it is the process's first to run out.
  const std::vector<std::string> report{"Lumaset " LUMASET_VERSION
                                        ": memory ran out, so Lumaset stopped; the game goes on without it until it "
                                        "starts its scripts afresh."};
  EXPECT_EQ(said, endsBefore == 0 ? report : std::vector<std::string>{});

  // Stopped: minutes of frames and chords bring no command from any thread, and no new report.
  const std::size_t stopped = mark();
  down(lumaset::chordOf<lumaset::createActorGroup>(2), {Key::pageUp});
  host->runUntil(host->now() + 120000);
  upAll();
  EXPECT_EQ(mark(), stopped);
  const std::size_t saidOnce = said.size();
  EXPECT_FALSE(host->failed()) << host->failureMessage();

  // Memory to be had again: the game's fresh start starts the system over, welcome and all.
  lumaset::platform::failNthCall(Service::allocate, 0);
  host->freshStart();
  const std::size_t restarted = mark();
  host->runUntil(host->now() + 30000);
  EXPECT_TRUE(issuedSince(restarted, "showMessage(\"!WELC_1\"")) << "no welcome after the fresh start";
  EXPECT_EQ(said.size(), saidOnce) << "memory ran out once";
  EXPECT_FALSE(host->failed()) << host->failureMessage();
}

}  // namespace
