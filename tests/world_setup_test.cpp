// The production path on the substitute host: the world-setup script, the intro with its marker,
// and the stage's start-up with its mini-tutorial.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bridge/scheduler.h"
#include "substitute/native_system.h"
#include "substitute/substitute_host.h"
#include "substitute/wire.h"

namespace {

using substitute::RecordedCommand;

constexpr std::uint32_t kWelcomeDoneMs = 30000;  // the welcome has ended and the marker is placed
constexpr substitute::Vec3 kMarker{2.47f, 962.943f, 9.973f};
constexpr int kSpace = 0x20;

std::uint16_t opcodeOf(const RecordedCommand& c) { return static_cast<std::uint16_t>(c.bytes[0] | (c.bytes[1] << 8)); }

substitute::DecodedCommand decode(const RecordedCommand& c) {
  substitute::DecodedCommand out;
  std::string error;
  EXPECT_TRUE(substitute::decodeCommand(c.bytes.data(), c.bytes.size(), out, error)) << error;
  return out;
}

std::string nameParam(const RecordedCommand& c, std::size_t i) { return decode(c).params[i].name.data(); }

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

TEST_F(WorldSetupTest, MainIssuesItsCommandsInOneStepAndTheSameAfterAFreshStart) {
  auto& h = start();
  h.runUntil(20);
  const std::vector<RecordedCommand> first = h.commands();
  ASSERT_EQ(first.size(), 789u);
  for (const auto& c : first) {
    EXPECT_EQ(c.timeMs, 0u);
    EXPECT_NE(opcodeOf(c), 0x0001) << "the world-setup script never waits";
  }
  EXPECT_EQ(opcodeOf(first.front()), 0x03A4);
  EXPECT_EQ(nameParam(first.front(), 0), "MAIN");
  EXPECT_EQ(opcodeOf(first.back()), 0x01B4);

  h.runUntil(5000);
  h.freshStart();
  const std::size_t before = h.commands().size();
  h.runUntil(h.now() + 20);
  ASSERT_GE(h.commands().size(), before + 789);
  for (std::size_t i = 0; i < 789; ++i)
    EXPECT_EQ(h.commands()[before + i].bytes, first[i].bytes) << "command " << i;
}

TEST_F(WorldSetupTest, TerminalZoneGetsItsPairTwiceAndBaggageNone) {
  auto& h = start();
  h.runUntil(20);
  std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> terminal;
  for (const RecordedCommand* c : withOpcode(0x0324)) {
    const auto d = decode(*c);
    const std::string zone = d.params[0].name.data();
    EXPECT_NE(zone, "BAGGAG");
    if (zone == "TERMINL") terminal.push_back({zone, {d.params[1].integer, d.params[2].integer}});
  }
  ASSERT_EQ(terminal.size(), 4u);
  EXPECT_EQ(terminal[0].second, std::make_pair(1, 53));
  EXPECT_EQ(terminal[1].second, std::make_pair(0, 54));
  EXPECT_EQ(terminal[2].second, std::make_pair(1, 59));
  EXPECT_EQ(terminal[3].second, std::make_pair(0, 60));
}

TEST_F(WorldSetupTest, IntroWelcomesThenPlacesTheMarkerBeforeAnyArrivalTest) {
  auto& h = start();
  h.runUntil(kWelcomeDoneMs);
  const auto& texts = h.world().texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].key, "!WELC_0");
  EXPECT_EQ(texts[0].style, "title");
  EXPECT_EQ(texts[0].ms, 4000);
  EXPECT_EQ(texts[1].key, "!WELC_1");
  EXPECT_EQ(texts[2].key, "!WELC_2");
  EXPECT_EQ(texts[2].timeMs - texts[1].timeMs, 5100u);
  EXPECT_EQ(texts[2].text.substr(0, 10), u"Go to the ");
  EXPECT_FALSE(h.world().player().controlsLocked);
  EXPECT_FALSE(h.world().screenFaded());

  const auto markers = withOpcode(0x02A7);
  ASSERT_EQ(markers.size(), 1u);
  const auto arrivals = withOpcode(0x00F6);
  ASSERT_FALSE(arrivals.empty());
  EXPECT_GT(arrivals.front() - markers.front(), 0) << "no arrival test before the marker exists";
  ASSERT_EQ(h.world().markers().size(), 1u);
  EXPECT_FLOAT_EQ(h.world().markers()[0].position.x, kMarker.x);
}

TEST_F(WorldSetupTest, StandingInTheBoxBeforeTheMarkerExistsStartsNothing) {
  auto& h = start();
  h.runUntil(100);
  h.world().movePlayer(kMarker);  // there all along, through the welcome
  h.runUntil(kWelcomeDoneMs);
  const auto marker = withOpcode(0x02A7);
  ASSERT_EQ(marker.size(), 1u);
  for (std::uint16_t opcode : {std::uint16_t{0x00F6}, std::uint16_t{0x00D7}}) {
    const auto found = withOpcode(opcode);
    ASSERT_FALSE(found.empty());
    EXPECT_GT(found.front() - marker.front(), 0) << "opcode " << opcode << " before the marker stands";
  }
}

TEST_F(WorldSetupTest, ArrivalRemovesTheMarkerOnceAndStartsTheStageOnce) {
  auto& h = start();
  enterStage(kWelcomeDoneMs + 2000);
  h.world().movePlayer({100.0f, 100.0f, 10.0f});
  h.runUntil(h.now() + 1000);
  h.world().movePlayer(kMarker);  // walking in again does nothing
  h.runUntil(h.now() + 2000);
  EXPECT_EQ(withOpcode(0x0164).size(), 1u);
  const auto starts = withOpcode(0x00D7);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(decode(*starts[0]).params[0].integer, lumaset::threadList.next->id);
  EXPECT_TRUE(h.world().markers().empty());
}

TEST_F(WorldSetupTest, FreshStartPlaysTheWelcomeAndPlacesTheMarkerAgain) {
  auto& h = start();
  enterStage(kWelcomeDoneMs + 5000);
  const std::size_t textsBefore = h.world().texts().size();
  h.freshStart();
  const std::size_t from = h.commands().size();
  h.runUntil(h.now() + kWelcomeDoneMs);
  const auto& texts = h.world().texts();
  ASSERT_GE(texts.size(), textsBefore + 3);
  EXPECT_EQ(texts[textsBefore].key, "!WELC_0");
  EXPECT_EQ(withOpcode(0x02A7, from).size(), 1u);
  EXPECT_TRUE(withOpcode(0x00D7, from).empty());
}

// Skip test k comes after the k-th tutorial message. SPACE goes down after the step that showed
// the trigger, which comes after skip test k - 1 and before skip test k: the first two tests
// follow their messages within the same step, so their triggers are the texts before. Skip 0 plays
// the whole tutorial.
class TutorialTest : public WorldSetupTest, public ::testing::WithParamInterface<int> {};

const char* const kSkipMessages[] = {"!WELC_3", "!CAUGHT", "!TAKEN", "!GETEM", "!GETEM2"};
const char* const kSkipTriggers[] = {"!TITLE", "!WELC_3", "!TAKEN", "!GETEM", "!GETEM2"};

TEST_P(TutorialTest, EndsWithTheClosingSequenceAndPreparesEverySlot) {
  const int skip = GetParam();
#if defined(_WIN32)
  // Under Windows the system reads the real keyboard; the end-to-end harness scripts keys there.
  if (skip > 0) GTEST_SKIP() << "needs scripted keys";
#endif
  auto& h = start();
  h.setStepObserver([&](HostScript*) {
    if (skip > 0 && shown(kSkipTriggers[skip - 1])) h.setKey(kSpace, true);
  });
  enterStage(kWelcomeDoneMs + 80000);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(shown(kSkipMessages[k]), skip == 0 || k < skip) << kSkipMessages[k];
  ASSERT_TRUE(shown("!SENTI"));
  EXPECT_EQ(h.world().texts().back().key, "!SENTI");
  EXPECT_FALSE(h.world().player().controlsLocked);

  // After "!SENTI": twelve actors and two cars created and removed at the spawn point, then the
  // main loop's passes, in which no chord matches: the loop top's wait and the zero waits only.
  std::size_t senti = 0;
  for (std::size_t i = 0; i < h.commands().size(); ++i) {
    const auto& c = h.commands()[i];
    if (opcodeOf(c) == 0x00BC && nameParam(c, 0) == "!SENTI") senti = i;
  }
  EXPECT_EQ(withOpcode(0x009A, senti).size(), 12u);
  EXPECT_EQ(withOpcode(0x009B, senti).size(), 12u);
  EXPECT_EQ(withOpcode(0x00A5, senti).size(), 2u);
  EXPECT_EQ(withOpcode(0x00A6, senti).size(), 2u);
  const std::int32_t stageThread = lumaset::threadList.next->id;
  const RecordedCommand* prepared = withOpcode(0x00A6, senti).back();
  std::size_t loopTops = 0;
  for (const RecordedCommand* c = prepared + 1; c != h.commands().data() + h.commands().size(); ++c) {
    if (c->thread != stageThread) continue;
    ASSERT_EQ(opcodeOf(*c), 0x0001);
    const std::int32_t ms = decode(*c).params[0].integer;
    EXPECT_TRUE(ms == 0 || ms == 250) << ms;
    loopTops += ms == 250 ? 1 : 0;
  }
  EXPECT_GT(loopTops, 0u) << "the stage polls its chords from its loop top";
  for (const auto& actor : h.world().actors())
    EXPECT_TRUE(actor.model != 1 && actor.model != 2 && actor.model != 3 && actor.model != 4 && actor.model != 11)
        << "tutorial or preparation actor " << actor.handle << " is still there";
}

INSTANTIATE_TEST_SUITE_P(Skips, TutorialTest, ::testing::Values(0, 1, 2, 3, 4, 5));

}  // namespace
