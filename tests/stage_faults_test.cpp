// The stage under faults: fresh starts and shutdowns inside each modal menu, in the chord
// section's re-test loop and during a door's way in. After each, the next run is byte for byte a
// clean run of the same keys, and no thread of the old run issues anything again.
#include "bridge/command_table.h"
#include "fault_kinds.h"
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

// One executed command: when in its run, on which thread counted from the run's first, its bytes
// and what the world warned of while carrying it out.
struct RunLine {
  std::uint32_t ms;
  std::int32_t thread;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;
  bool operator==(const RunLine&) const = default;
};
using StageRun = std::vector<RunLine>;

std::string describe(const RunLine& line) {
  return scenes::formatTime(line.ms) + " thread +" + std::to_string(line.thread) + "  " +
         records::describeCommand(line.bytes);
}

// Thread ids count on across runs, so ids are written relative to the run's first thread, a
// start-thread command's argument among them.
StageRun relativeRun(const std::vector<substitute::RecordedCommand>& all, std::size_t from, std::uint32_t startMs) {
  StageRun run;
  if (from >= all.size()) return run;
  const std::int32_t first = all[from].thread;
  const std::uint16_t startThread = lumaset::command(lumaset::Cmd::startThread).opcode;
  for (std::size_t i = from; i < all.size(); ++i) {
    RunLine line{all[i].timeMs - startMs, all[i].thread - first, all[i].bytes, all[i].warnings};
    if ((line.bytes[0] | (line.bytes[1] << 8)) == startThread) {
      std::uint32_t id = 0;
      for (int b = 3; b >= 0; --b) id = (id << 8) | line.bytes[3 + static_cast<std::size_t>(b)];
      const auto relative = static_cast<std::uint32_t>(static_cast<std::int32_t>(id) - first);
      for (int b = 0; b < 4; ++b) line.bytes[3 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(relative >> (8 * b));
    }
    run.push_back(std::move(line));
  }
  return run;
}

// The first difference between two runs, in words; "" if none.
std::string firstDifference(const StageRun& run, const StageRun& clean) {
  const std::size_t common = std::min(run.size(), clean.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!(run[i] == clean[i]))
      return "line " + std::to_string(i) + ": " + describe(run[i]) + "\n  clean: " + describe(clean[i]);
  if (run.size() > common) return "line " + std::to_string(common) + " is one too many: " + describe(run[common]);
  if (clean.size() > common) return "line " + std::to_string(common) + " is missing: " + describe(clean[common]);
  return "";
}

// The fixture's drivers, open to the table of points below.
class StageFaults : public StageTest {
 public:
  using StageTest::castGroup;
  using StageTest::down;
  using StageTest::holdUntil;
  using StageTest::runToLoopTop;
  using StageTest::runUntilStage;
  using StageTest::mark;
  using StageTest::up;
  using StageTest::upAll;

  substitute::SubstituteHost& theHost() { return *host; }

  // From the run's start (0 or the last fresh start) into the stage's main loop, as
  // enterMainLoop does from the host's first frame.
  void playIntoTheMainLoop(std::uint32_t startMs) {
    host->runUntil(startMs + 30000);
    host->setKey(lumaset::virtualKey(Key::space), true);
    host->world().movePlayer({2.47f, 962.943f, 9.973f});
    runUntilStage("showMessage(\"!SENTI\", 5000, 1)");
    runToLoopTop();
    host->setKey(lumaset::virtualKey(Key::space), false);
    host->world().movePlayer(kPlayerAt);
  }

  void newHost() { host = std::make_unique<substitute::SubstituteHost>(system, substitute::HostOptions{20, 0}); }
  void endHost() { host.reset(); }
};

// A point inside the stage: the keys and moves that bring the stage there, and those that end
// what was begun there and bring the stage back to its loop top.
struct StagePoint {
  const char* name;
  void (*reach)(StageFaults&);
  void (*finish)(StageFaults&);
};

void confirm(StageFaults& t) { t.holdUntil({Key::back}, "wait(250)"); }

const StagePoint kStagePoints[] = {
    {"ActorModelMenu", [](StageFaults& t) { t.holdUntil(lumaset::chordOf<lumaset::createActorGroup>(2), "orderPlayer020F"); },
     [](StageFaults& t) {
       t.holdUntil({Key::back}, "orderPlayer020F");
       confirm(t);
     }},
    {"Car1Menu", [](StageFaults& t) { t.holdUntil(lumaset::chordOf<lumaset::runCarModelMenu>(0), "setCarHeading"); }, confirm},
    {"Car2Menu", [](StageFaults& t) { t.holdUntil(lumaset::chordOf<lumaset::runCarModelMenu>(2), {Key::pageDown}, "setCarHeading", 2); },
     confirm},
    {"PlayerModelMenu", [](StageFaults& t) { t.holdUntil(lumaset::chordOf<lumaset::runPlayerModelMenu>(), "orderPlayer020F"); }, confirm},
    {"TimeOfDayMenu", [](StageFaults& t) { t.holdUntil(lumaset::chordOf<lumaset::runTimeOfDayMenu>(), {Key::pageDown}, "showNumberText"); },
     confirm},
    // Left CONTROL+N with group 2 cast and no car 1: no key of the block counts, and the chord
    // section tests again every frame.
    {"ChordRetestLoop",
     [](StageFaults& t) {
       t.castGroup(2);
       const std::size_t from = t.mark();
       t.down({Key::leftControl, Key::n});
       t.runUntilStage("wait(0)", from, 20 + 3);
     },
     [](StageFaults& t) {
       t.down({Key::q});
       t.runToLoopTop();
       t.up({Key::leftControl, Key::n, Key::q});
     }},
    // Door 1's way in, in its fade out.
    {"DoorEntry",
     [](StageFaults& t) {
       t.theHost().world().movePlayer({396.65f, -472.65f, 12.0f});
       t.runUntilStage("wait(500)");
     },
     [](StageFaults& t) { t.runToLoopTop(); }},
};

class StageFaultTest : public StageFaults, public ::testing::WithParamInterface<fault_testing::FaultAt<StagePoint>> {
 protected:
  // The point's keys played on a host of their own with no fault: into the main loop, to the
  // point, and on to the loop top behind it.
  StageRun cleanRun() {
    newHost();
    playIntoTheMainLoop(0);
    GetParam().point->reach(*this);
    GetParam().point->finish(*this);
    StageRun clean = relativeRun(host->commands(), 0, 0);
    endHost();
    return clean;
  }

  // Ends the run as the fault says and begins the next; a shutdown that holds must leave every
  // step swallowed.
  void applyFault() {
    upAll();
    fault_testing::applyFault(*host, GetParam().fault, [this](auto second) {
      const std::size_t from = mark();
      second();
      EXPECT_EQ(mark(), from) << "a command after the shutdown: "
                              << records::describeCommand(host->commands()[from].bytes);
    });
  }
};

TEST_P(StageFaultTest, TheNextRunIsACleanOne) {
  const StageRun clean = cleanRun();
  newHost();
  playIntoTheMainLoop(0);
  GetParam().point->reach(*this);
  {
    const StageRun before = relativeRun(host->commands(), 0, 0);
    ASSERT_LE(before.size(), clean.size());
    const StageRun cleanSoFar(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(before.size()));
    ASSERT_EQ(firstDifference(before, cleanSoFar), "") << "before the fault";
  }
  applyFault();
  const std::size_t runFrom = mark();
  const std::uint32_t runStart = host->now();
  playIntoTheMainLoop(runStart);
  GetParam().point->reach(*this);
  GetParam().point->finish(*this);
  // The old run's records are gone from the host after the fresh start (the new head may take
  // the id the old run's last thread had): a command through one of them fails the host.
  ASSERT_FALSE(host->failed()) << host->failureMessage();
  EXPECT_EQ(firstDifference(relativeRun(host->commands(), runFrom, runStart), clean), "") << "after the fault";
}

INSTANTIATE_TEST_SUITE_P(Points, StageFaultTest, ::testing::ValuesIn(fault_testing::everyFaultAt(kStagePoints)),
                         [](const auto& param) { return nameOf(param.param); });

}  // namespace
