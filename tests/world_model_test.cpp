// The substitute host's world, driven by small scripts that issue commands the way the command
// library does.
#include <vector>

#include "bridge/scheduler.h"
#include "commands/issue.h"
#include "script_fixture.h"

using lumaset::Cmd;
using lumaset::issue;
using lumaset::ScriptThread;
using lumaset::yieldFor;
using testing_support::ScriptTest;

namespace {

// Requests, loads and then polls a model once a frame, as the actor creation does; returns how
// many polls said "not loaded".
int pollsUntilLoaded(ScriptThread* self, std::int32_t model) {
  issue<Cmd::requestModel>(model);
  issue<Cmd::loadRequestedModels>();
  int polls = 0;
  while (issue<Cmd::isModelLoaded>(model) == 0 && polls < 100) {
    ++polls;
    yieldFor(self, 0);
  }
  return polls;
}

class ModelLoadTest : public ScriptTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ModelLoadTest, ModelIsLoadedOnceTheSetNumberOfFramesHasEnded) {
  const std::uint32_t frames = GetParam();
  int polls = -1;
  auto& host = start([&](ScriptThread* self) { polls = pollsUntilLoaded(self, 191); }, {20, frames});
  host.runUntil(1000);
  EXPECT_EQ(polls, static_cast<int>(frames));
  EXPECT_TRUE(host.world().modelLoaded(191));
  EXPECT_TRUE(host.world().warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, ModelLoadTest, ::testing::Values(0u, 1u, 3u, 5u));

TEST_F(ScriptTest, RequestedModelLoadsOnlyAfterTheLoadCommand) {
  std::vector<std::uint32_t> answers;
  auto& host = start([&](ScriptThread* self) {
    issue<Cmd::requestModel>(130);
    for (int i = 0; i < 5; ++i) {
      answers.push_back(issue<Cmd::isModelLoaded>(130));
      yieldFor(self, 0);
    }
    // Already loaded: a second request and load leave it loaded.
    answers.push_back(static_cast<std::uint32_t>(pollsUntilLoaded(self, 130)));
    answers.push_back(static_cast<std::uint32_t>(pollsUntilLoaded(self, 130)));
  });
  host.runUntil(1000);
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 3, 0}));
}

TEST_F(ScriptTest, SpecialModelSlotLoadsItsNameUnderModel108PlusSlot) {
  int polls = -1;
  auto& host = start([&](ScriptThread* self) {
    issue<Cmd::requestSpecialModel>(11, "PLAYER3");
    issue<Cmd::loadRequestedModels>();
    polls = pollsUntilLoaded(self, 119);
  });
  host.runUntil(1000);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(host.world().specialModelName(119), "PLAYER3");
  EXPECT_TRUE(host.world().warnings().empty());
}

TEST_F(ScriptTest, UnknownModelsAndSlotsAreWarnedAboutAndNeverLoad) {
  std::vector<std::uint32_t> answers;
  auto& host = start([&](ScriptThread* self) {
    issue<Cmd::requestModel>(5000);
    issue<Cmd::requestModel>(115);  // a special model whose slot holds no name
    issue<Cmd::requestSpecialModel>(40, "PLAYER3");
    issue<Cmd::loadRequestedModels>();
    for (int i = 0; i < 5; ++i) yieldFor(self, 0);
    answers.push_back(issue<Cmd::isModelLoaded>(5000));
    answers.push_back(issue<Cmd::isModelLoaded>(115));
  });
  host.runUntil(1000);
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0}));
  ASSERT_EQ(host.world().warnings().size(), 3u);
  EXPECT_EQ(host.world().warnings()[0].message, "requestModel: unknown model 5000");
}

}  // namespace
