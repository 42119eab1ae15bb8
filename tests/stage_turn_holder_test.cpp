// A command learns which thread issues it from the last hand-off, never by asking the system:
// over the world setup, the welcome and minutes of the stage's chords, no call reads a thread's
// slot. Only beside a thread the host no longer waits for does a caller look there.
#include "platform/portable.h"
#include "stage_fixture.h"

namespace {

using namespace stage_testing;

class TurnHolderTest : public StageTest {};

TEST_F(TurnHolderTest, NoCommandAsksTheSystemWhichThreadIssuesIt) {
  const std::uint64_t before = lumaset::platform::threadSlotReads();
  enterMainLoop();
  const std::size_t from = mark();
  chordForOnePass(lumaset::chordOf<lumaset::enableTextDisplay>());
  holdUntil(lumaset::chordOf<lumaset::createActorGroup>(1), {Key::pageUp}, "discardActor");
  holdUntil({Key::back}, "wait(250)");
  host->runUntil(host->now() + 60000);
  EXPECT_GT(mark(), from + 10) << "the stage issued too little to tell";
  EXPECT_EQ(lumaset::platform::threadSlotReads(), before);
}

}  // namespace
