// What happens once per process: thread ids from the first attachment on (the id counter starts
// at 1 and is never reset), and the report of the first script thread that cannot be started.
#include <string>
#include <vector>

#include "bridge/report.h"
#include "bridge/version.h"
#include "script_fixture.h"
#if !defined(_WIN32)
#include "platform/portable.h"
#endif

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

#if !defined(_WIN32)
std::vector<std::string> reports;
void keepReport(void*, const char* text) { reports.emplace_back(text); }

TEST_F(ScriptTest, TheFirstThreadThatCannotBeStartedIsReportedOnceAndOnlyOnce) {
  reports.clear();
  platform::setDebugOutputSink(&keepReport, nullptr);
  auto& host = start([](ScriptThread* self) {
    retireStandbyThreads();
    platform::failThreadCreations(1);
    testing_support::startBody(nullptr);
    platform::failEventCreations(1);
    testing_support::startBody(nullptr);
    for (;;) yieldFor(self, 0);
  });
  host.runUntil(200);
  platform::setDebugOutputSink(nullptr, nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Lumaset " LUMASET_VERSION ": a script thread could not be started (the thread could not be created); "
                        "what it runs will not run.");
}
#endif

}  // namespace
