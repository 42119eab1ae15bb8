// GAME KEYS names the command each chord issues by its opcode, from keyref's own list of which
// command each operation of the chord tables issues. The stage decides that through the host
// objects' methods, so here each operation runs on the substitute host, by the first row that
// holds it, and the commands keyref names must be the ones its pass issues, in that order.
#include <algorithm>
#include <set>

#include "stage/chord_tables.h"
#include "stage_fixture.h"
#include "tools/key_reference.h"

namespace {

using namespace stage_testing;
namespace chords = lumaset::chord_tables;

class KeyrefCommandsTest : public StageTest {
 protected:
  // Holds the keys until the last command keyref names for them has been issued, then lets go
  // and runs to the loop top; the pass that read them must issue the named commands one right
  // after the other, before it ends.
  void expectIssued(std::initializer_list<Key> keys, const std::vector<lumaset::Cmd>& named, const std::string& row) {
    SCOPED_TRACE(row);
    ASSERT_FALSE(named.empty());
    const std::size_t from = mark();
    holdUntil(keys, std::string(lumaset::commandName(named.back())) + "(");
    runToLoopTop();
    Lines pass = stageLines(from);
    pass.erase(std::find(pass.begin(), pass.end(), "wait(250)"), pass.end());
    auto issues = [](const std::string& line, lumaset::Cmd command) {
      return line.rfind(std::string(lumaset::commandName(command)) + "(", 0) == 0;
    };
    bool found = false;
    for (std::size_t at = 0; !found && at + named.size() <= pass.size(); ++at) {
      std::size_t n = 0;
      while (n < named.size() && issues(pass[at + n], named[n])) ++n;
      found = n == named.size();
    }
    std::string namedList;
    for (const lumaset::Cmd command : named) namedList += " " + std::string(lumaset::commandName(command));
    EXPECT_TRUE(found) << "the pass did not issue, one after the other, what GAME KEYS names:" << namedList;
  }

  // Each operation of the actor rows once, by its first row whose condition the stage meets now,
  // under LEFT SHIFT and group 1's actor: before the dummy and the cars exist, then after.
  void runActorOps(bool dummyAndCarsThere, std::set<chords::ActorOp>& done) {
    const Key modifier = chords::modifierBlocks[chords::kLeftShiftBlock.first - 1].modifier;
    for (std::size_t r = 0; r < std::size(chords::actorActionTable); ++r) {
      const chords::ActorKeyRow& row = chords::actorActionTable[r];
      if (!metWith(row.condition, dummyAndCarsThere) || !done.insert(row.op).second) continue;
      expectIssued({modifier, row.key}, keyref::commandsNamedFor(row.op), "actor row " + std::to_string(r + 1));
    }
  }

  static bool metWith(chords::Condition condition, bool dummyAndCarsThere) {
    switch (condition) {
      case chords::Condition::always:
      case chords::Condition::group1Only: return true;
      case chords::Condition::dummyMissing: return !dummyAndCarsThere;
      case chords::Condition::dummyCreated:
      case chords::Condition::car1Created:
      case chords::Condition::car2Created: return dummyAndCarsThere;
    }
    return false;
  }
};

TEST_F(KeyrefCommandsTest, EveryOperationIssuesTheCommandsGameKeysNames) {
  enterMainLoop();
  castGroup(1);
  castGroup(2);
  std::set<chords::ActorOp> actorOps;
  runActorOps(false, actorOps);
  placeDummy();
  chooseCar(1);
  chooseCar(2);
  runActorOps(true, actorOps);

  // The chords without a modifier, TAB + N among them, before group 4 makes TAB its own.
  std::set<chords::PlainOp> plainOps;
  for (std::size_t r = 0; r < std::size(chords::plainChords); ++r) {
    const chords::PlainChord& chord = chords::plainChords[r];
    if (!plainOps.insert(chord.op).second) continue;
    expectIssued({chord.chord.first, chord.chord.second}, keyref::commandsNamedFor(chord.op),
                 "chord " + std::to_string(r + 1));
  }

  castGroup(4);
  const Key tab = chords::modifierBlocks[chords::kOtherActorBlocks.last - 1].modifier;
  std::set<chords::Group4Op> group4Ops;
  for (std::size_t r = 0; r < std::size(chords::group4ActionTable); ++r) {
    const chords::Group4KeyRow& row = chords::group4ActionTable[r];
    if (!group4Ops.insert(row.op).second) continue;
    expectIssued({tab, row.key}, keyref::commandsNamedFor(row.op), "group 4 row " + std::to_string(r + 1));
  }
}

}  // namespace
