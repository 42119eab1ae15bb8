// A game may exit at any moment, mid-run and without a shutdown: its script threads blocked in
// their waits, or, just after attachment or a fresh start, the threads made ahead still starting
// up. Each case plays a run in a child process and ends that process with exit() right after the
// first host step at or after its time, on the host thread, while the system's threads live on:
// the static objects are destroyed beside them and the exit status must stay clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "chord_names.h"
#include "substitute/exiting_system.h"
#include "substitute/native_system.h"
#include "records/record.h"

namespace {

// Into the stage, the mini-tutorial skipped, the actor model menu open from about 30.3 s to 36 s,
// then a fresh start at 38 s. Under Windows the system reads the real keyboard: the tutorial plays
// and the menu stays shut, so those cases exit in the stage's start-up and main loop there.
const std::string kRun =
    "set frame-ms 20\n"
    "at 20000 player 2.47 962.943 9.973\n"
    "at 24000 down SPACE\n"
    "at 27000 up SPACE\n"
    "at 30000 press " + chord_names::sceneChordOf<lumaset::createActorGroup>(1) + " for 600\n"
    "at 31000 press PAGEDOWN for 40\n"
    "at 36000 press BACKSPACE for 60\n"
    "at 38000 reset\n"
    "run 44000\n";

constexpr int kExitedMidRun = 0;  // ExitingSystem's status
constexpr int kRanToTheEnd = 3;

[[noreturn]] void playAndExitAt(std::uint32_t ms) {
  const scenes::ParsedScenario parsed = scenes::parseScenario(kRun, "exit run");
  if (parsed.error) std::exit(kRanToTheEnd + 1);
  substitute::NativeSystem native;
  substitute::ExitingSystem system(native, ms);
  records::RunOutputs outputs;
  outputs.keepEntries = false;
  records::runScenario(parsed.scenario, system, outputs);
  std::exit(kRanToTheEnd);
}

struct ExitPoint {
  const char* name;
  std::uint32_t ms;
  // Within moments of a thread's start: natively only, as Wine's own exit breaks beside a thread
  // that is starting up or ending, whatever the program.
  bool nearAThreadStart;
};

constexpr ExitPoint kExitPoints[] = {
    {"AtTheFirstStep", 0, true},
    {"InTheWorldSetupsFrame", 20, true},
    {"AsTheIntroStarts", 60, true},
    {"InTheIntro", 10000, false},
    {"InTheStagesStartUp", 21000, false},
    {"WhileTheTutorialIsSkipped", 25000, false},
    {"InTheMainLoop", 28000, false},
    {"AsTheModelMenuOpens", 30300, false},
    {"InTheModelMenu", 33000, false},
    {"AtTheFreshStart", 38000, true},
    {"JustAfterTheFreshStart", 38040, true},
    {"InTheIntroAfterAFreshStart", 42000, false},
};

void PrintTo(const ExitPoint& point, std::ostream* out) { *out << point.ms << " ms"; }

class ExitMidRun : public ::testing::TestWithParam<ExitPoint> {};

TEST_P(ExitMidRun, EndsTheProcessCleanly) {
#if defined(_WIN32)
  if (GetParam().nearAThreadStart) GTEST_SKIP() << "Wine's exit beside a thread starting up";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(playAndExitAt(GetParam().ms), ::testing::ExitedWithCode(kExitedMidRun), "");
}

INSTANTIATE_TEST_SUITE_P(Process, ExitMidRun, ::testing::ValuesIn(kExitPoints),
                         [](const ::testing::TestParamInfo<ExitPoint>& point) { return std::string(point.param.name); });

}  // namespace
