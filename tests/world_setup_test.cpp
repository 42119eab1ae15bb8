// The production path on the substitute host: what the world-setup script, the intro with its
// marker and the stage's start-up with its mini-tutorial leave in the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "substitute/native_system.h"
#include "substitute/substitute_host.h"
#include "substitute/wire.h"

namespace {

using substitute::RecordedCommand;

constexpr std::uint32_t kWelcomeDoneMs = 30000;  // the welcome has ended and the marker is placed
constexpr substitute::Vec3 kMarker{2.47f, 962.943f, 9.973f};
constexpr int kSpace = 0x20;

std::uint16_t opcodeOf(const RecordedCommand& c) { return static_cast<std::uint16_t>(c.bytes[0] | (c.bytes[1] << 8)); }

class WorldSetupTest : public ::testing::Test {
 protected:
  void TearDown() override { host.reset(); }
  substitute::SubstituteHost& start() {
    host = std::make_unique<substitute::SubstituteHost>(system, substitute::HostOptions{});
    return *host;
  }
  std::vector<const RecordedCommand*> withOpcode(std::uint16_t opcode, std::size_t from = 0) const {
    std::vector<const RecordedCommand*> found;
    const auto& all = host->commands();
    for (std::size_t i = from; i < all.size(); ++i)
      if (opcodeOf(all[i]) == opcode) found.push_back(&all[i]);
    return found;
  }
  std::vector<std::string> textKeys() const {
    std::vector<std::string> keys;
    for (const auto& text : host->world().texts()) keys.push_back(text.key);
    return keys;
  }
  bool shown(const std::string& key) const {
    const auto keys = textKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }
  // Walks into the marker once it stands and runs until the stage is well under way.
  void enterStage(std::uint32_t untilMs) {
    host->runUntil(kWelcomeDoneMs);
    host->world().movePlayer(kMarker);
    host->runUntil(untilMs);
  }

  substitute::NativeSystem system;
  std::unique_ptr<substitute::SubstituteHost> host;
};

// The commands of each script, in order, are checked in tests/scripts; here what a run leaves in
// the world, and what a fresh start repeats.

TEST_F(WorldSetupTest, MainIssuesTheSameCommandsAfterAFreshStart) {
  auto& h = start();
  h.runUntil(20);
  const std::vector<RecordedCommand> first = h.commands();
  ASSERT_EQ(first.size(), 789u);
  h.runUntil(5000);
  h.freshStart();
  const std::size_t before = h.commands().size();
  h.runUntil(h.now() + 20);
  ASSERT_GE(h.commands().size(), before + 789);
  for (std::size_t i = 0; i < 789; ++i)
    EXPECT_EQ(h.commands()[before + i].bytes, first[i].bytes) << "command " << i;
}

// The model each parked-car generator is given, generator by generator (-1: any car the host
// picks). Generators 1, 2, 11, 23, 24, 28 and 88 have theirs from the setup's list of fixed rows;
// the other 168 are the world's own content, written here a second time so that changing one is
// done on purpose, in both places.
// clang-format off
constexpr std::int32_t kGeneratorModels[175] = {
    /*   1 */ 175, 236, 167, 224, 149, 147, 183, 137,  -1,  -1,
    /*  11 */ 158,  -1, 176, 181, 205,  -1, 176,  -1, 151, 212,
    /*  21 */ 167, 150, 197,  -1, 180, 140, 157,  -1,  -1,  -1,
    /*  31 */ 134,  -1, 212,  -1, 152,  -1, 190, 212, 158,  -1,
    /*  41 */ 172, 148,  -1, 186,  -1, 222, 140,  -1, 155, 203,
    /*  51 */ 233, 131,  -1, 228, 229, 235, 162, 163,  -1, 150,
    /*  61 */ 212,  -1,  -1, 130, 136, 231, 233,  -1,  -1,  -1,
    /*  71 */ 188, 160, 211,  -1, 165, 171, 224,  -1, 137, 200,
    /*  81 */ 211, 135, 206, 192, 190, 138,  -1, 190, 219, 203,
    /*  91 */ 165, 135, 178, 198, 236, 232, 133, 175,  -1, 167,
    /* 101 */ 200, 131, 215,  -1, 178, 176, 139, 215, 153, 133,
    /* 111 */ 172, 169, 141, 205, 197, 161,  -1, 235, 231, 169,
    /* 121 */ 197,  -1, 208,  -1, 189,  -1,  -1,  -1, 169, 232,
    /* 131 */ 186, 222, 142, 184, 225, 228, 221, 187, 161, 159,
    /* 141 */ 195, 163,  -1, 174, 149, 192,  -1, 147, 172, 232,
    /* 151 */ 160,  -1, 168,  -1, 222, 164, 176, 149, 209, 182,
    /* 161 */ 236, 166, 219, 139, 196, 157, 231, 210, 200, 138,
    /* 171 */ 235,  -1,  -1, 130, 235,
};
// clang-format on

TEST_F(WorldSetupTest, EveryParkedCarGeneratorGetsItsModel) {
  auto& h = start();
  h.runUntil(20);
  const std::vector<const RecordedCommand*> generators = withOpcode(0x014B);
  ASSERT_EQ(generators.size(), std::size(kGeneratorModels));
  for (std::size_t g = 0; g < generators.size(); ++g) {
    substitute::DecodedCommand decoded;
    std::string error;
    ASSERT_TRUE(substitute::decodeCommand(generators[g]->bytes.data(), generators[g]->bytes.size(), decoded, error))
        << error;
    EXPECT_EQ(decoded[4].integer, kGeneratorModels[g]) << "generator " << g + 1;
  }
}

TEST_F(WorldSetupTest, AfterTheWelcomeThePlayerIsFreeAndTheMarkerStandsUntilThePlayerArrives) {
  auto& h = start();
  h.runUntil(kWelcomeDoneMs);
  EXPECT_FALSE(h.world().player().controlsLocked);
  EXPECT_FALSE(h.world().screenFaded());
  ASSERT_EQ(h.world().markers().size(), 1u);
  EXPECT_FLOAT_EQ(h.world().markers()[0].position.x, kMarker.x);
  EXPECT_FLOAT_EQ(h.world().markers()[0].position.y, kMarker.y);
  h.world().movePlayer(kMarker);
  h.runUntil(h.now() + 1000);
  EXPECT_TRUE(h.world().markers().empty());
}

TEST_F(WorldSetupTest, FreshStartPlaysTheWelcomeAndPlacesTheMarkerAgain) {
  auto& h = start();
  enterStage(kWelcomeDoneMs + 5000);
  h.freshStart();  // a new world, whose texts start afresh
  const std::size_t from = h.commands().size();
  h.runUntil(h.now() + kWelcomeDoneMs);
  const auto& texts = h.world().texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0].key, "!WELC_0");
  EXPECT_EQ(withOpcode(0x02A7, from).size(), 1u);
  EXPECT_TRUE(withOpcode(0x00D7, from).empty());
}

// Skip test k comes after the k-th tutorial message. SPACE goes down after the step that showed
// the trigger, which comes after skip test k - 1 and before skip test k: the first two tests
// follow their messages within the same step, so their triggers are the texts before. Skip 0 plays
// the whole tutorial.
class TutorialTest : public WorldSetupTest, public ::testing::WithParamInterface<int> {};

const char* const kSkipTriggers[] = {"!TITLE", "!WELC_3", "!TAKEN", "!GETEM", "!GETEM2"};

TEST_P(TutorialTest, LeavesNoActorOfTheTutorialOrThePreparationAndOnlyTheCarsThatStay) {
  const int skip = GetParam();
  auto& h = start();
  h.setStepObserver([&](HostScript*) {
    if (skip > 0 && shown(kSkipTriggers[skip - 1])) h.setKey(kSpace, true);
  });
  enterStage(kWelcomeDoneMs + 80000);
  ASSERT_EQ(h.world().texts().back().key, "!SENTI");
  EXPECT_FALSE(h.world().player().controlsLocked);
  EXPECT_TRUE(h.world().actors().empty()) << "a tutorial or preparation actor is still there";
  std::vector<std::int32_t> carModels;
  for (const auto& car : h.world().cars()) carModels.push_back(car.model);
  EXPECT_EQ(carModels, (std::vector<std::int32_t>{191, 190})) << "the welcome car and the stage's start car";
}

#if defined(_WIN32)
// Under Windows the system reads the real keyboard (the end-to-end harness scripts keys there):
// only the tutorial played in full runs.
INSTANTIATE_TEST_SUITE_P(Skips, TutorialTest, ::testing::Values(0));
#else
INSTANTIATE_TEST_SUITE_P(Skips, TutorialTest, ::testing::Values(0, 1, 2, 3, 4, 5));
#endif

}  // namespace
