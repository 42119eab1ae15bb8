// The substitute host's world, driven by small scripts that issue commands the way the command
// library does.
#include <vector>

#include "bridge/scheduler.h"
#include "bridge/issue.h"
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
  // Requesting only marks the model; the load command is what starts loading, so both are issued
  // before the first poll. Calling this again for a model that is already loaded is harmless and
  // returns 0.
  issue<Cmd::requestModel>(model);
  issue<Cmd::loadRequestedModels>();
  int polls = 0;
  // The cap of 100 polls ends the loop for a model that does not load, so the caller gets 100 back
  // instead of a script that keeps polling until the host stops. The count alone doesn't tell
  // callers that loading succeeded.
  while (issue<Cmd::isModelLoaded>(model) == 0 && polls < 100) {
    ++polls;
    // A wait of 0 still hands control back to the host until the next frame. Loading progresses as
    // frames end, so without this yield each poll would see the same state.
    yieldFor(self, 0);
  }
  return polls;
}

// The parameter is the number of frames a load takes, passed to the host as the second of its
// options.
class ModelLoadTest : public ScriptTest, public ::testing::WithParamInterface<std::uint32_t> {};

// With 3 frames, the polls in the first three frames answer 0 and the fourth answers loaded,
// giving a count of 3. With 0 frames the very first poll succeeds and the count is 0.
TEST_P(ModelLoadTest, ModelIsLoadedOnceTheSetNumberOfFramesHasEnded) {
  const std::uint32_t frames = GetParam();
  // Starting at -1 keeps a script that did not get through its polling from passing the case where
  // 0 polls are expected.
  int polls = -1;
  // The script captures locals by reference and runs later, inside runUntil, so whatever it writes
  // to must stay alive until the host has finished running.
  auto& host = start([&](ScriptThread* self) { polls = pollsUntilLoaded(self, 191); }, {20, frames});
  host.runUntil(1000);
  EXPECT_EQ(polls, static_cast<int>(frames));
  EXPECT_TRUE(host.world().modelLoaded(191));
  EXPECT_TRUE(host.world().warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, ModelLoadTest, ::testing::Values(0u, 1u, 3u, 5u));

// With the fixture's default options a load takes three frames. The five polls before any load
// command cover more frames than that, so their zeros show that the request alone starts nothing.
// The helper then counts 3 polls for the real load and 0 for the repeat.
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
    // The helper's poll count goes into the same list as the raw answers, so the last two expected
    // values, 3 and 0, are counts and not loaded flags.
    answers.push_back(static_cast<std::uint32_t>(pollsUntilLoaded(self, 130)));
  });
  host.runUntil(1000);
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 3, 0}));
}

// Slot 11 is addressed as model 108 + 11 = 119. From there on, the ordinary model commands and
// actor creation use that number, while the name given to the slot decides what is loaded.
TEST_F(ScriptTest, SpecialModelSlotCreatesAnActorOfItsNameUnderModel108PlusSlot) {
  int polls = -1;
  auto& host = start([&](ScriptThread* self) {
    std::int32_t handle = 0;
    issue<Cmd::requestSpecialModel>(11, "PLAYER3");
    issue<Cmd::loadRequestedModels>();
    // The helper requests and loads 119 once more by number in the same turn of the script. That
    // does not disturb the load already under way, and the count is still the default three polls.
    polls = pollsUntilLoaded(self, 119);
    issue<Cmd::createActor>(4, 119, 1.0f, 2.0f, 3.0f, &handle);
    // A new name in the slot loads afresh.
    issue<Cmd::requestSpecialModel>(11, "PLAYER4");
    issue<Cmd::loadRequestedModels>();
    // Both poll counts are packed into one number: 3 for the first name plus 100 * 3 for the
    // second makes 303. Had the slot stayed loaded after its change of name, the second count
    // would be 0 and the total 3.
    polls += 100 * pollsUntilLoaded(self, 119);
    issue<Cmd::createActor>(4, 119, 1.0f, 2.0f, 3.0f, &handle);
  });
  host.runUntil(1000);
  EXPECT_EQ(polls, 303);
  const auto actors = host.world().actors();
  ASSERT_EQ(actors.size(), 2u);
  EXPECT_EQ(actors[0].model, 119);
  // The first actor still carries PLAYER3 although its slot was renamed before the second
  // creation, so an actor's name is settled when it is created and isn't read from the slot later.
  EXPECT_EQ(actors[0].specialName, "PLAYER3");
  EXPECT_EQ(actors[1].specialName, "PLAYER4");
  EXPECT_TRUE(host.world().warnings().empty());
}

TEST_F(ScriptTest, UnknownModelsAndSlotsAreWarnedAboutAndNeverLoad) {
  std::vector<std::uint32_t> answers;
  auto& host = start([&](ScriptThread* self) {
    issue<Cmd::requestModel>(5000);
    issue<Cmd::requestModel>(115);  // a special model whose slot holds no name
    issue<Cmd::requestSpecialModel>(40, "PLAYER3");
    issue<Cmd::loadRequestedModels>();
    // Five frames are more than the three a default load needs, so the zeros that follow mean the
    // models did not load, not that they were asked about too early.
    for (int i = 0; i < 5; ++i) yieldFor(self, 0);
    answers.push_back(issue<Cmd::isModelLoaded>(5000));
    answers.push_back(issue<Cmd::isModelLoaded>(115));
  });
  host.runUntil(1000);
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0}));
  // One warning comes from each of the three bad requests. The later isModelLoaded calls on the
  // same numbers add none. The size is asserted first because the next line indexes the list.
  ASSERT_EQ(host.world().warnings().size(), 3u);
  EXPECT_EQ(host.world().warnings()[0].message, "requestModel: unknown model 5000");
}

}  // namespace

namespace {

using substitute::SubstituteHost;
using substitute::Vec3;

// Makes every model load at the end of the frame it was requested in.
constexpr substitute::HostOptions kQuickLoads{20, 1};

// Requests, loads and waits for a model, then creates it with create.
template <typename Create>
void withModel(ScriptThread* self, std::int32_t model, Create create) {
  // The poll count is dropped, so create also runs when polling gave up after 100 tries; a failed
  // load then shows up in the host's records. On success, create runs in the same turn that saw
  // the model loaded.
  pollsUntilLoaded(self, model);
  create();
}

// Gathers the effect texts in the order the commands were issued. Commands without an effect are
// skipped, which is why getPlayerActor leaves no line in the list the creation test expects.
std::vector<std::string> effects(const SubstituteHost& host) {
  std::vector<std::string> result;
  for (const auto& command : host.commands())
    if (!command.effect.empty()) result.push_back(command.effect);
  return result;
}

// Returns the messages alone, so a test can compare the complete list in order and catch an
// unexpected extra warning as well as a missing one.
std::vector<std::string> warnings(const SubstituteHost& host) {
  std::vector<std::string> result;
  for (const auto& warning : host.world().warnings()) result.push_back(warning.message);
  return result;
}

// Each kind of entity counts its handles from 1. Players and actors have separate counters, but
// the player's own actor takes actor handle 1, so the created actors get 2 and 3 and the two
// people created in the car get 4 and 5.
TEST_F(ScriptTest, CreationWritesDeterministicHandlesPerKindIntoTheLastVariable) {
  std::vector<std::int32_t> handles;
  auto& host = start(
      [&](ScriptThread* self) {
        // No expected handle is -1, so a creation command that fails to write its result variable
        // shows up in the comparison.
        std::int32_t player = -1, playerActor = -1, actorA = -1, actorB = -1, car = -1, driver = -1, passenger = -1,
                     marker = -1, object = -1, generator = -1;
        issue<Cmd::createPlayer>(0, 13.47f, 962.943f, 9.973f, &player);
        issue<Cmd::getPlayerActor>(&player, &playerActor);
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 1.0f, 2.0f, 3.0f, &actorA); });
        issue<Cmd::createActor>(4, 1, 1.0f, 2.0f, 3.0f, &actorB);
        withModel(self, 191, [&] { issue<Cmd::createCar>(191, 5.47f, 960.943f, 9.973f, &car); });
        // No wait is needed here: model 1 was loaded for the first actor and stays loaded for the
        // driver and the passenger.
        issue<Cmd::createActorWith0129>(&car, 4, 1, &driver);
        issue<Cmd::createActorWith01C8>(&car, 4, 1, 2, &passenger);  // in seat 2
        issue<Cmd::placeMarker>(2.47f, 962.943f, 9.973f, 2, &marker);
        issue<Cmd::createObject>(-163, 10.273f, 963.308f, 12.258f, &object);
        issue<Cmd::createCarGenerator>(-401.0f, -534.0f, 11.0f, 149.0f, 175, 8, 8, 0, 50, 0, 0, 10000, &generator);
        handles = {player, playerActor, actorA, actorB, car, driver, passenger, marker, object, generator};
      },
      kQuickLoads);
  host.runUntil(500);
  EXPECT_EQ(handles, (std::vector<std::int32_t>{1, 1, 2, 3, 1, 4, 5, 1, 1, 1}));
  EXPECT_EQ(warnings(host), std::vector<std::string>{});
  // Effect texts round coordinates to two decimals, so 962.943 reads 962.94 and 12.258 reads
  // 12.26. Each first load contributes one "is not loaded" line, because kQuickLoads finishes it
  // at the end of the frame and the helper's second poll finds it ready.
  EXPECT_EQ(effects(host), (std::vector<std::string>{
                               "player 1 created at (13.47, 962.94, 9.97) as actor 1",
                               "model 1 requested",
                               "loading models 1",
                               "model 1 is not loaded",
                               "model 1 is loaded",
                               "actor 2 (model 1) created at (1.00, 2.00, 3.00)",
                               "actor 3 (model 1) created at (1.00, 2.00, 3.00)",
                               "model 191 requested",
                               "loading models 191",
                               "model 191 is not loaded",
                               "model 191 is loaded",
                               "car 1 (model 191) created at (5.47, 960.94, 9.97)",
                               "actor 4 (model 1) created in car 1",
                               "actor 5 (model 1) created in car 1",
                               "marker 1 placed at (2.47, 962.94, 9.97)",
                               "world object 1 (model -163) created at (10.27, 963.31, 12.26)",
                               "car generator 1 (model 175) created at (-401.00, -534.00, 11.00)",
                           }));
  ASSERT_EQ(host.world().actors().size(), 4u);  // the player's actor is not among them
  EXPECT_EQ(host.world().markers()[0].style, 2);
}

// A command can carry several notes; this flattens them into one list, keeping command order and
// the order within each command.
std::vector<std::string> notes(const SubstituteHost& host) {
  std::vector<std::string> result;
  for (const auto& command : host.commands()) result.insert(result.end(), command.notes.begin(), command.notes.end());
  return result;
}

// A delete of what is already gone is what the stage does by design, so it is a note; any other
// command on a gone handle, and any on one never dealt, is a warning.
TEST_F(ScriptTest, CommandsOnGoneOrUnknownHandlesAreAcceptedWithAWarning) {
  auto& host = start(
      [&](ScriptThread* self) {
        // No entity in this script gets as far as handle 99, so it stands for a handle that was
        // not dealt out.
        std::int32_t actor = 0, car = 0, marker = 0, never = 99;
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 0.0f, 0.0f, 0.0f, &actor); });
        withModel(self, 135, [&] { issue<Cmd::createCar>(135, 0.0f, 0.0f, 0.0f, &car); });
        issue<Cmd::placeMarker>(0.0f, 0.0f, 0.0f, 2, &marker);
        // Discarding already makes the handle gone, so the destroyActor that follows is the
        // repeated delete. For the car, the first destroyCar is the real one and only the second
        // leaves a note.
        issue<Cmd::discardActor>(&actor);
        issue<Cmd::destroyActor>(&actor);
        issue<Cmd::destroyCar>(&car);
        issue<Cmd::destroyCar>(&car);
        issue<Cmd::setCarHeading>(&car, 180.0f);
        issue<Cmd::removeMarker>(&marker);
        issue<Cmd::setActorHeading>(&never, 20.0f);
        // Both variables hold 99, and each is checked on its own: this single command yields two
        // warnings, one for the actor and one for the player.
        issue<Cmd::orderPlayer020F>(&never, &never);
        float x = 0, y = 0, z = 0;
        issue<Cmd::getActorOffsetPosition>(&never, 0.0f, 3.0f, 0.0f, &x, &y, &z);
        // The last two commands overwrite never with real handles, so they have to come after
        // every command that relies on it being 99.
        issue<Cmd::createActor>(4, 5000, 0.0f, 0.0f, 0.0f, &never);
        issue<Cmd::createCar>(1, 0.0f, 0.0f, 0.0f, &never);
      },
      kQuickLoads);
  host.runUntil(500);
  EXPECT_FALSE(host.failed());
  // The actor is number 1 here, not 2 as in the creation test, because this script creates no
  // player whose actor would take the first handle.
  EXPECT_EQ(notes(host), (std::vector<std::string>{"destroyActor: actor 1 is gone (discarded) already",
                                                    "destroyCar: car 1 is gone (destroyed) already"}));
  EXPECT_EQ(warnings(host), (std::vector<std::string>{
                                "setCarHeading: car 1 is gone (destroyed)",
                                "setActorHeading: actor 99 was never created",
                                "orderPlayer020F: actor 99 was never created",
                                "orderPlayer020F: player 99 was never created",
                                "getActorOffsetPosition: actor 99 was never created",
                                "createActor: model 5000 is no person",
                                "createCar: model 1 is no vehicle",
                            }));
  // The two bad creations still made entities, so later commands on them are not lost.
  EXPECT_EQ(host.world().actors().size(), 1u);
  // The properly created car was destroyed, so the one left is the car made with model 1. The
  // actor count works the same way: the discarded actor is gone and the one with model 5000
  // remains.
  EXPECT_EQ(host.world().cars().size(), 1u);
  EXPECT_TRUE(host.world().markers().empty());
}

// The offset is in the body's own frame: x to its right, y ahead of it and z up. Heading is in
// degrees and turns counterclockwise, so 0 faces +y and 90 faces -x. The expected value is a world
// position.
struct OffsetCase {
  float heading;
  Vec3 offset;
  Vec3 expected;
};

class OffsetTest : public ScriptTest, public ::testing::WithParamInterface<OffsetCase> {};

// Player, actor and car all stand at (10, 20, 5) with the case's heading.
TEST_P(OffsetTest, OffsetIsTurnedByTheHeadingAndAddedToThePosition) {
  const OffsetCase c = GetParam();
  std::vector<Vec3> results;
  auto& host = start(
      [&](ScriptThread* self) {
        std::int32_t player = 0, playerActor = 0, actor = 0, car = 0;
        issue<Cmd::createPlayer>(0, 10.0f, 20.0f, 5.0f, &player);
        issue<Cmd::getPlayerActor>(&player, &playerActor);
        // The heading is set through the player handle, but the offset is asked for through the
        // handle of the player's actor, so the test also needs the two to share one heading.
        issue<Cmd::setPlayerHeading>(&player, c.heading);
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 10.0f, 20.0f, 5.0f, &actor); });
        issue<Cmd::setActorHeading>(&actor, c.heading);
        withModel(self, 135, [&] { issue<Cmd::createCar>(135, 10.0f, 20.0f, 5.0f, &car); });
        issue<Cmd::setCarHeading>(&car, c.heading);
        // The output is reset to -1 before each command. Otherwise a command that wrote nothing
        // would pass on the previous body's result, since all three expect the same point.
        Vec3 p{-1, -1, -1};
        issue<Cmd::getPlayerOffsetPosition>(&playerActor, c.offset.x, c.offset.y, c.offset.z, &p.x, &p.y, &p.z);
        results.push_back(p);
        p = {-1, -1, -1};
        issue<Cmd::getActorOffsetPosition>(&actor, c.offset.x, c.offset.y, c.offset.z, &p.x, &p.y, &p.z);
        results.push_back(p);
        p = {-1, -1, -1};
        issue<Cmd::getCarOffsetPosition>(&car, c.offset.x, c.offset.y, c.offset.z, &p.x, &p.y, &p.z);
        results.push_back(p);
      },
      kQuickLoads);
  host.runUntil(500);
  // Without this check a script that stopped early would leave fewer results, and the loop would
  // pass on whatever was there, even on nothing.
  ASSERT_EQ(results.size(), 3u);
  for (const Vec3& p : results) {
    // Turning by sine and cosine in floating point does not give exact zeros at 90, 180 or 270
    // degrees, hence a tolerance and not equality.
    EXPECT_NEAR(p.x, c.expected.x, 1e-4);
    EXPECT_NEAR(p.y, c.expected.y, 1e-4);
    EXPECT_NEAR(p.z, c.expected.z, 1e-4);
  }
}

// The expected x is 10 + ox * cos h - oy * sin h and the expected y is 20 + ox * sin h + oy * cos
// h; z is simply added. For heading 90 and offset (0, 3, 0) that gives x = 10 - 3 = 7 and y = 20.
INSTANTIATE_TEST_SUITE_P(Headings, OffsetTest,
                         ::testing::Values(OffsetCase{0, {0, 0, 0}, {10, 20, 5}}, OffsetCase{0, {0, 3, 0}, {10, 23, 5}},
                                           OffsetCase{0, {2, 0, 1}, {12, 20, 6}}, OffsetCase{90, {0, 3, 0}, {7, 20, 5}},
                                           OffsetCase{90, {2, 0, -1}, {10, 22, 4}},
                                           OffsetCase{180, {0, 3, 0}, {10, 17, 5}},
                                           OffsetCase{270, {0, 3, 0}, {13, 20, 5}}));

// In fadeStart the first argument is the duration in milliseconds and the second the direction: 0
// ends in black, 1 ends clear. A duration of 0 takes effect at once, within the same turn of the
// script.
TEST_F(ScriptTest, FadeRunsForItsVirtualDurationAndLeavesTheScreenBlackOrClear) {
  struct Sample {
    std::uint32_t timeMs;
    std::uint32_t fading;
  };
  std::vector<Sample> samples;
  std::vector<bool> faded;
  // The script needs the host for its clock, but the host is known only after start returns. The
  // pointer is therefore filled in between start and runUntil, before the script first uses it.
  SubstituteHost* hostPtr = nullptr;
  auto& host = start([&](ScriptThread* self) {
    issue<Cmd::fadeSetup>(0, 0, 0);
    issue<Cmd::fadeStart>(0, 0);
    samples.push_back({hostPtr->now(), issue<Cmd::isFading>()});
    faded.push_back(hostPtr->world().screenFaded());
    issue<Cmd::fadeStart>(100, 1);
    // Seven samples 20 ms apart run from 0 to 120 ms and so reach past the end of the 100 ms fade.
    // The yield after the last one moves the clock on to 140 ms, where the next fade starts.
    for (int i = 0; i < 7; ++i) {
      samples.push_back({hostPtr->now(), issue<Cmd::isFading>()});
      yieldFor(self, 0);
    }
    faded.push_back(hostPtr->world().screenFaded());
    issue<Cmd::fadeStart>(1000, 0);
    yieldFor(self, 1000);
    samples.push_back({hostPtr->now(), issue<Cmd::isFading>()});
    faded.push_back(hostPtr->world().screenFaded());
  });
  hostPtr = &host;
  host.runUntil(3000);
  ASSERT_EQ(samples.size(), 9u);
  // Times are taken relative to the first sample, so the expectations don't depend on when the
  // script began.
  const std::uint32_t t0 = samples[0].timeMs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> relative;
  for (const Sample& s : samples) relative.emplace_back(s.timeMs - t0, s.fading);
  // The 100 ms fade still counts as running at 80 and is over at exactly 100. The last fade starts
  // at 140 and lasts 1000, so the sample at 1140 falls on its end and also reads 0.
  EXPECT_EQ(relative, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                          {0, 0}, {0, 1}, {20, 1}, {40, 1}, {60, 1}, {80, 1}, {100, 0}, {120, 0}, {1140, 0}}));
  EXPECT_EQ(faded, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(host.world().isFading());
}

struct PlaceCase {
  // Besides labelling a failure, the text selects the test: a first letter 'a' means the angled
  // area, anything else the box. A new case must keep to that.
  const char* what;
  Vec3 player;
  bool inside;
};

// The angled area from (0, 0) to (10, 0), 4 wide, between z 5 and z 0 (given high end first), and
// the box of half-sizes (1.5, 2, 2) around (20, 20, 10).
constexpr PlaceCase kPlaceCases[] = {
    {"area: on the segment", {5, 0, 2}, true},
    {"area: at the start, on its edge", {0, 2, 0}, true},
    {"area: at the far end, at the top", {10, -2, 5}, true},
    {"area: beyond the far end", {10.1f, 0, 2}, false},
    {"area: before the start", {-0.1f, 0, 2}, false},
    {"area: too far from the line", {5, 2.1f, 2}, false},
    {"area: above", {5, 0, 5.1f}, false},
    {"area: below", {5, 0, -0.1f}, false},
    {"box: centre", {20, 20, 10}, true},
    {"box: corner", {21.5f, 18, 12}, true},
    {"box: beyond x", {21.6f, 20, 10}, false},
    {"box: beyond z", {20, 20, 7.9f}, false},
};

TEST_F(ScriptTest, PlaceTestsAnswerWhetherThePlayerIsInside) {
  std::vector<std::uint32_t> answers;
  auto& host = start([&](ScriptThread*) {
    std::int32_t player = 0;
    issue<Cmd::createPlayer>(0, 0.0f, 0.0f, 0.0f, &player);
    for (const PlaceCase& c : kPlaceCases) {
      // One player is moved from case to case without yielding, so the place commands must answer
      // from the position as it is now, not as it was at the start of the frame.
      issue<Cmd::setPosition>(&player, c.player.x, c.player.y, c.player.z);
      if (c.what[0] == 'a') {
        // The width of 4 counts both sides of the line, so 2 to either side is inside, edge
        // included: y = 2 passes and y = 2.1 does not.
        answers.push_back(issue<Cmd::isInArea02B3>(&player, 0.0f, 0.0f, 5.0f, 10.0f, 0.0f, 0.0f, 4.0f, 0));
      } else {
        // Two box commands share one answer: 00F5 fills bit 0 and 00F6 bit 1. The shift binds
        // tighter than the |, so it applies to the second alone. Inside gives 3, outside 0, and a
        // 1 or 2 would mean that the two disagree.
        answers.push_back(issue<Cmd::isNearPoint00F5>(&player, 20.0f, 20.0f, 10.0f, 1.5f, 2.0f, 2.0f, 0) |
                          issue<Cmd::isNearPoint00F6>(&player, 20.0f, 20.0f, 10.0f, 1.5f, 2.0f, 2.0f, 1) << 1);
      }
    }
  });
  host.runUntil(200);
  ASSERT_EQ(answers.size(), std::size(kPlaceCases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const PlaceCase& c = kPlaceCases[i];
    const std::uint32_t expected = c.inside ? (c.what[0] == 'a' ? 1u : 3u) : 0u;
    EXPECT_EQ(answers[i], expected) << c.what;
  }
}

TEST_F(ScriptTest, AngledAreaAlongADiagonalAndPlaceTestsOfActorsAndCars) {
  std::vector<std::uint32_t> answers;
  auto& host = start(
      [&](ScriptThread* self) {
        std::int32_t player = 0, actor = 0, car = 0;
        issue<Cmd::createPlayer>(0, 0.0f, 0.0f, 0.0f, &player);
        // Diagonal from (0, 0) to (10, 10), 2 wide: (5, 6) is 0.71 off the line, (4, 6) is 1.41;
        // (-0.6, 0.4) and (10.5, 10.4) lie near the line but project beyond the ends.
        for (const Vec3 p : {Vec3{5, 6, 0}, Vec3{4, 6, 0}, Vec3{-0.6f, 0.4f, 0}, Vec3{10.5f, 10.4f, 0}}) {
          issue<Cmd::setPosition>(&player, p.x, p.y, p.z);
          // The width of 2 leaves 1 on each side of the line, so 0.71 is inside and 1.41 is not.
          // Here the lower z is given first, the reverse of the place table, and the area has to
          // accept either order.
          answers.push_back(issue<Cmd::isInArea02B3>(&player, 0.0f, 0.0f, -1.0f, 10.0f, 10.0f, 1.0f, 2.0f, 0));
        }
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 3.0f, 3.0f, 3.0f, &actor); });
        withModel(self, 135, [&] { issue<Cmd::createCar>(135, -3.0f, -3.0f, 3.0f, &car); });
        // The actor stands at y 3 and the box is centred on y 4 with half-size 1, so this hit lies
        // exactly on the edge.
        answers.push_back(issue<Cmd::isNearPoint00FE>(&actor, 3.0f, 4.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0));
        // This point is where the car stands. The answer must be 0, because the command tests the
        // actor it was given and not whatever happens to be there; the last car test does the same
        // the other way round.
        answers.push_back(issue<Cmd::isNearPoint00FE>(&actor, -3.0f, -3.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0));
        answers.push_back(issue<Cmd::isNearPoint01AF>(&car, -3.0f, -3.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0));
        answers.push_back(issue<Cmd::isNearPoint01AF>(&car, 3.0f, 3.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0));
      },
      kQuickLoads);
  host.runUntil(500);
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{1, 0, 0, 0, 1, 0, 1, 0}));
}

TEST_F(ScriptTest, TextsAreLookedUpThroughTheHostsTextLookup) {
  auto& host = start([&](ScriptThread*) {
    issue<Cmd::showTitleText>("!WELC_0", 4000, 2);
    // The recorded text keeps the key as the script wrote it, in lower case, although the lookup
    // ignores case.
    issue<Cmd::showMessage>("!welc_1", 5000, 1);  // the system's keys ignore case
    issue<Cmd::showTitleText>("BEACH1", 3000, 2);
    // The number, 8, comes before the duration, 50. The text keeps its ~1~ placeholder and the
    // number is recorded beside it, not substituted.
    issue<Cmd::showNumberText>("NUMBER", 8, 50, 2);
    // The two kinds of key miss differently: a plain key comes back in brackets as [NOSUCH], while
    // one starting with "!" gives NOT FOUND.
    issue<Cmd::showTitleText>("NOSUCH", 3000, 2);
    issue<Cmd::showMessage>("!NOSUCH", 3000, 1);
  });
  host.runUntil(100);
  const auto& texts = host.world().texts();
  // The loop below indexes texts and expected together, so the count has to match the six expected
  // rows before it runs.
  ASSERT_EQ(texts.size(), 6u);
  struct Expected {
    const char* style;
    const char* key;
    std::u16string text;
    std::int32_t ms;
    std::optional<std::int32_t> number;
  };
  const Expected expected[] = {
      {"title", "!WELC_0", u"Welcome", 4000, std::nullopt},
      {"message", "!welc_1", u"Welcome to Lumaset, version 2.2!", 5000, std::nullopt},
      {"title", "BEACH1", u"Beach", 3000, std::nullopt},
      {"number", "NUMBER", u"~1~", 50, 8},
      {"title", "NOSUCH", u"[NOSUCH]", 3000, std::nullopt},
      {"message", "!NOSUCH", u"NOT FOUND", 3000, std::nullopt},
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].style, expected[i].style) << i;
    EXPECT_EQ(texts[i].key, expected[i].key) << i;
    EXPECT_TRUE(texts[i].text == expected[i].text) << i;
    EXPECT_EQ(texts[i].ms, expected[i].ms) << i;
    EXPECT_EQ(texts[i].number, expected[i].number) << i;
  }
  EXPECT_EQ(host.commands()[3].effect, "number NUMBER \"~1~\" with 8 for 50 ms");
}

TEST_F(ScriptTest, PlayerAndWorldSettingsAreWhatTheScreenShows) {
  auto& host = start([&](ScriptThread*) {
    std::int32_t player = 0, playerActor = 0;
    issue<Cmd::createPlayer>(0, 13.47f, 962.943f, 9.973f, &player);
    issue<Cmd::getPlayerActor>(&player, &playerActor);
    issue<Cmd::requestPlayerModel>(&playerActor, "PLAYER2");
    issue<Cmd::loadRequestedModels>();
    // The model is applied in the same turn as its request and load, with no frame in between, and
    // the player still ends up with PLAYER2.
    issue<Cmd::applyPlayerModel>(&playerActor);
    issue<Cmd::setPlayerHeading>(&player, 270.0f);
    // The argument 0 is what locks: the check below expects controlsLocked to be true.
    issue<Cmd::lockControls>(&player, 0);
    issue<Cmd::setLevel010D>(&player, 3);
    issue<Cmd::selectArea>(4);
    issue<Cmd::setClock>(23, 30);
    // A refused time leaves the clock as it was, so 23:30 is still expected below, along with a
    // single warning.
    issue<Cmd::setClock>(24, 0);  // refused
    issue<Cmd::lockWeather>(2);
    issue<Cmd::setPresentationMode>(1);
    issue<Cmd::setCameraPosition>(2.0f, 3.0f, 4.0f, 0.0f, 0.0f, 0.0f);
    issue<Cmd::pointCameraAt>(2.0f, 9.0f, 4.0f, 2);
  });
  host.runUntil(100);
  const auto& world = host.world();
  const auto& p = world.player();
  EXPECT_EQ(p.handle, 1);
  EXPECT_EQ(p.actorHandle, 1);
  EXPECT_FLOAT_EQ(p.position.y, 962.943f);
  EXPECT_FLOAT_EQ(p.heading, 270.0f);
  EXPECT_EQ(p.model, "PLAYER2");
  EXPECT_TRUE(p.controlsLocked);
  EXPECT_EQ(p.level, 3);
  EXPECT_EQ(p.area, 4);
  EXPECT_EQ(world.clockHours(), 23);
  EXPECT_EQ(world.clockMinutes(), 30);
  EXPECT_EQ(world.weather(), 2);
  EXPECT_TRUE(world.weatherLocked());
  EXPECT_TRUE(world.presentationMode());
  EXPECT_FALSE(world.camera().followsPlayer);
  // The look-at point is optional, so its presence is asserted before the next line dereferences
  // it.
  ASSERT_TRUE(world.camera().lookAt.has_value());
  EXPECT_FLOAT_EQ(world.camera().lookAt->y, 9.0f);
  EXPECT_EQ(warnings(host), (std::vector<std::string>{"setClock: no time of day 24:0"}));
  // Here the test moves the player through the world directly, with no script command involved,
  // and reads the player again to see the new position.
  host.world().movePlayer({1, 2, 3});
  EXPECT_FLOAT_EQ(host.world().player().position.z, 3.0f);
}

// 0x0161 puts its marker on a car and 0x0162 on an actor, each where its target stands.
TEST_F(ScriptTest, AttachedMarkersStandOnTheirCarOrActor) {
  auto& host = start(
      [&](ScriptThread* self) {
        std::int32_t actor = 0, car = 0, onCar = 0, onActor = 0;
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 1.0f, 2.0f, 3.0f, &actor); });
        withModel(self, 191, [&] { issue<Cmd::createCar>(191, 10.0f, 20.0f, 30.0f, &car); });
        // The car and the actor both have handle 1, each being the first of its kind. A marker
        // attached to the wrong kind would therefore still find a target, and only its position, x
        // 10 or x 1, tells them apart.
        issue<Cmd::attachMarker0161>(&car, 1, 2, &onCar);
        issue<Cmd::attachMarker0162>(&actor, 1, 2, &onActor);
      },
      kQuickLoads);
  host.runUntil(500);
  EXPECT_EQ(warnings(host), std::vector<std::string>{});
  const auto markers = host.world().markers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_FLOAT_EQ(markers[0].position.x, 10.0f);
  EXPECT_FLOAT_EQ(markers[1].position.x, 1.0f);
}

// The simulator's approximation of driving: a car with a driver at the wheel and a speed moves
// that far a second along its heading, its driver in it; a car with a speed and no driver stays
// where it is.
TEST_F(ScriptTest, ACarWithADriverAndASpeedMovesAlongItsHeading) {
  auto& host = start(
      [&](ScriptThread* self) {
        std::int32_t actor = 0, car = 0, parked = 0;
        withModel(self, 1, [&] { issue<Cmd::createActor>(4, 1, 1.0f, 2.0f, 3.0f, &actor); });
        withModel(self, 191, [&] {
          issue<Cmd::createCar>(191, 10.0f, 20.0f, 30.0f, &car);
          issue<Cmd::createCar>(191, 50.0f, 50.0f, 10.0f, &parked);
        });
        issue<Cmd::setCarHeading>(&car, 90.0f);
        issue<Cmd::setSpeed>(&parked, 10.0f);
        // The two loads take a few frames before this wait starts, so the script wakes shortly
        // after 1000 ms. The snapshot at 1000 therefore still shows the first car where it was
        // created, without driver or speed.
        yieldFor(self, 1000);  // a speed without a driver moves nothing
        issue<Cmd::orderCar01D5>(&actor, &car);
        issue<Cmd::setSpeed>(&car, 10.0f);
      },
      kQuickLoads);
  host.runUntil(1000);
  // Each snapshot is a copy that stays as it was while the host runs on, which the comparisons
  // between before, from and to depend on.
  const auto before = host.world().cars();
  EXPECT_FLOAT_EQ(before[0].position.x, 10.0f);
  EXPECT_FLOAT_EQ(before[0].position.y, 20.0f);
  // By 1500 the driver is in and the speed is set, so the second from here to 2500 is all driving
  // and should cover 10 units.
  host.runUntil(1500);
  const auto from = host.world().cars();
  host.runUntil(2500);
  const auto to = host.world().cars();
  // The parked car has had its speed since before the first snapshot; if speed alone moved it, it
  // would be 15 units further on after these 1.5 seconds.
  EXPECT_FLOAT_EQ(to[1].position.x, before[1].position.x);
  EXPECT_FLOAT_EQ(to[1].position.y, before[1].position.y);
  // Heading 90 faces -x: 10 units in the second.
  EXPECT_NEAR(to[0].position.x - from[0].position.x, -10.0f, 1e-3f);
  EXPECT_NEAR(to[0].position.y - from[0].position.y, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(to[0].position.z, 30.0f);
  // The actor was created at x 1, so matching the car's x shows that he is carried along with it.
  EXPECT_FLOAT_EQ(host.world().actors()[0].position.x, to[0].position.x);
  EXPECT_EQ(warnings(host), std::vector<std::string>{});
}

// Sent somewhere, a driven car turns to face it, gets there and stops.
TEST_F(ScriptTest, ACarSentToAPlaceDrivesThereAndStops) {
  auto& host = start(
      [&](ScriptThread* self) {
        std::int32_t car = 0, driver = 0;
        withModel(self, 191, [&] { issue<Cmd::createCar>(191, 10.0f, 20.0f, 30.0f, &car); });
        withModel(self, 1, [&] { issue<Cmd::createActorWith0129>(&car, 4, 1, &driver); });
        issue<Cmd::setSpeed>(&car, 10.0f);
        // The target is 5 units away in y and 1 in z, a little over half a second at speed 10.
        issue<Cmd::driveTo>(&car, 10.0f, 25.0f, 31.0f);
      },
      kQuickLoads);
  // Loading both models uses up the first few frames, so at 500 ms the car has been driving for
  // less than that and should be under way but not yet there.
  host.runUntil(500);
  const auto during = host.world().cars();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_GT(during[0].position.y, 20.0f);
  EXPECT_LT(during[0].position.y, 25.0f);
  EXPECT_FLOAT_EQ(during[0].heading, 0.0f);  // north, towards +y
  host.runUntil(3000);
  const auto after = host.world().cars();
  // At speed 10 the car would be far beyond y 25 by 3000 ms if it did not stop. It must rest
  // exactly on the target, including the target's height of 31, with no overshoot from the last
  // frame's step.
  EXPECT_FLOAT_EQ(after[0].position.x, 10.0f);
  EXPECT_FLOAT_EQ(after[0].position.y, 25.0f);
  EXPECT_FLOAT_EQ(after[0].position.z, 31.0f);
  EXPECT_FLOAT_EQ(host.world().actors()[0].position.y, 25.0f);
}

}  // namespace
