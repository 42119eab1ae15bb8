// Thread ids from the first attachment on: a process of its own, because the id counter starts
// at 1 once per process and is never reset.
#include <vector>

#include "script_fixture.h"

using namespace lumaset;
using testing_support::ScriptTest;

namespace {

TEST_F(ScriptTest, HeadTakesTheCounterAndEachStartedThreadTheNextId) {
  static std::vector<std::int32_t> ids;
  auto& host = start([](ScriptThread* self) {
    ids.push_back(self->id);
    testing_support::startBody([](ScriptThread* started) { ids.push_back(started->id); });
  });
  host.runUntil(200);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));

  host.freshStart();
  host.runUntil(400);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 2, 3}));

  // The started thread's twin is the record the host started for id 3.
  const auto& last = host.commands().back();
  EXPECT_EQ(last.thread, 3);
}

}  // namespace
