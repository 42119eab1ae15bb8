// The page of a run (lumaset-sim --html), through the data it carries: what each lane shows at
// chosen times of the demo, written from the demo's steps; where each entity stands at the end,
// against the state; and what it weighs.
// Natively only: the demo plays keys, and under Windows the system reads the real keyboard.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bridge/scheduler.h"
#include "records/page.h"
#include "records/record.h"
#include "substitute/native_system.h"
#include "tools/stage_labels.h"

namespace {

using nlohmann::json;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo with its last line replaced, so that it runs to `endMs`.
std::string demoRunningTo(std::uint32_t endMs) {
  std::string text = readFile(LUMASET_DEMO_SCENARIO);
  text = text.substr(0, text.rfind("run "));
  return text + "run " + std::to_string(endMs) + "\n";
}

struct Played {
  std::string page, state;
};

Played play(const std::string& text, const std::string& title = "demo") {
  const scenes::ParsedScenario parsed = scenes::parseScenario(text, "demo.scn");
  EXPECT_FALSE(parsed.error);
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  std::ostringstream page, state;
  records::RunOutputs outputs;
  outputs.page = &page;
  outputs.state = &state;
  outputs.pageTitle = title;
  outputs.mapLabeller = tools::stageLabel;
  outputs.keepEntries = false;
  const records::RunResult result = records::runScenario(parsed.scenario, system, outputs);
  EXPECT_FALSE(result.failed) << result.failure;
  return {page.str(), state.str()};
}

json dataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"lumaset-data\">";
  const std::size_t from = page.find(open) + open.size();
  return json::parse(page.substr(from, page.find("</script>", from) - from));
}

// What a list of [time, ...] changes holds at `ms`, as the page's seek reads it: the last change
// at or before ms.
const json& at(const json& changes, std::uint32_t ms) {
  const json* found = &changes[0];
  for (const json& change : changes)
    if (change[0].get<std::uint32_t>() <= ms) found = &change;
  return *found;
}

const json& lane(const json& data, const std::string& name) {
  for (const json& row : data["lanes"])
    if (row["lane"] == name) return row["changes"];
  ADD_FAILURE() << "no lane " << name;
  return data["lanes"][0]["changes"];
}

class StagePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { demo_ = new Played(play(demoRunningTo(104'000))); }
  static void TearDownTestSuite() { delete demo_; }
  static const json& data() {
    static const json parsed = dataOf(demo_->page);
    return parsed;
  }
  static Played* demo_;
};
Played* StagePage::demo_ = nullptr;

// The demo's steps (tools/demo.scn), each at a time when the stage has done it: a chord acts at
// its pass's test, within 660 ms of going down; a menu key within a few frames.
TEST_F(StagePage, EachLaneShowsWhatTheDemoDidAtThatTime) {
  struct Case {
    std::uint32_t ms;
    const char* lane;
    const char* shows;
  };
  const Case cases[] = {
      {2'000, "keys", "none"},           {3'100, "keys", "SPACE"},
      {61'300, "keys", "INSERT+T"},      {61'700, "keys", "none"},
      {86'300, "keys", "LSHIFT+Q"},      {88'300, "keys", "HOME+E"},
      {61'700, "chords", "INSERT+T"},    {63'700, "chords", "INSERT+1"},
      {75'700, "chords", "INSERT+C"},    {81'700, "chords", "INSERT+9"},  // weather: cloudy at once
      {87'700, "chords", "LCONTROL+N"},  {60'000, "chords", "none"},
      {63'700, "menus", "actor menu: model 1"},  {65'500, "menus", "actor menu: model 2"},
      {66'500, "menus", "actor menu: model 3"},  {68'000, "menus", "none"},
      {70'500, "menus", "car menu: model 130"},  {72'000, "menus", "car menu: model 131"},
      {73'000, "menus", "none"},                 {77'800, "menus", "time menu: hour 0"},
      {78'300, "menus", "time menu: hour 1"},    {78'800, "menus", "time menu: hour 2"},
      {80'000, "menus", "none"},                 {83'800, "menus", "actor menu: model 3"},
      {85'000, "menus", "none"},
      {80'000, "clock", "02:00"},        {60'000, "clock", "08:00"},
      {81'000, "weather", "sunny"},      {82'500, "weather", "cloudy"},
      {90'000, "fades", "clear"},        {104'000, "fades", "clear"},
      {104'000, "takes", "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(at(lane(data(), c.lane), c.ms)[1], c.shows) << c.lane << " at " << scenes::formatTime(c.ms);
}

// A chord stays shown for kChordShownMs after the stage acted on it, and no longer.
TEST_F(StagePage, AChordIsShownForItsTimeAfterTheStageActed) {
  const json& chords = lane(data(), "chords");
  std::uint32_t acted = 0;
  for (const json& change : chords)
    if (change[1] == "INSERT+T") acted = change[0].get<std::uint32_t>();
  ASSERT_GE(acted, 61'000u);
  ASSERT_LT(acted, 61'700u);
  EXPECT_EQ(at(chords, acted + records::kChordShownMs - 1)[1], "INSERT+T");
  EXPECT_EQ(at(chords, acted + records::kChordShownMs)[1], "none");
}

// The door's way in fades the screen out and back in; the five actors it places stand inside
// while the player is in, and are gone once the player is out.
TEST_F(StagePage, TheDoorsWayInFadesAndItsActorsComeAndGo) {
  const json& fades = lane(data(), "fades");
  bool faded = false;
  for (const json& change : fades)
    if (change[0].get<std::uint32_t>() >= 96'000 && change[1] != "clear") faded = true;
  EXPECT_TRUE(faded);
  int inside = 0, goneAtEnd = 0;
  for (const json& entity : data()["entities"]) {
    const json& first = entity["track"][0];
    if (entity["kind"] != "actor" || first[0].get<std::uint32_t>() < 96'000) continue;
    ++inside;
    EXPECT_EQ(at(entity["track"], 99'000)[4], 1) << entity["id"];
    goneAtEnd += at(entity["track"], 104'000)[4] == 0 ? 1 : 0;
  }
  EXPECT_EQ(inside, 5);
  EXPECT_EQ(goneAtEnd, 5);
}

// At the end every entity stands where the state puts it, numbers written alike, and the stage's
// slots carry their names.
TEST_F(StagePage, AtTheEndEveryEntityStandsWhereTheStateSays) {
  const json state = json::parse(demo_->state);
  std::map<std::string, const json*> entities;
  for (const json& entity : data()["entities"]) entities[entity["id"].get<std::string>()] = &entity;
  auto check = [&](const std::string& id, const json& position) {
    ASSERT_EQ(entities.count(id), 1u) << id;
    const json& last = (*entities[id])["track"].back();
    EXPECT_EQ(last[1], position["x"].dump()) << id;
    EXPECT_EQ(last[2], position["y"].dump()) << id;
    EXPECT_EQ(last[3], position["z"].dump()) << id;
    EXPECT_EQ(last[4], 1) << id;
  };
  for (const json& actor : state["actors"]) check("actor " + actor["handle"].dump(), actor["position"]);
  for (const json& car : state["cars"]) check("car " + car["handle"].dump(), car["position"]);
  check("player", state["player"]["position"]);
  // What the state no longer lists stands in the page as absent.
  std::size_t present = 0;
  for (const auto& [id, entity] : entities) present += (*entity)["track"].back()[4] == 1 ? 1 : 0;
  EXPECT_EQ(present, state["actors"].size() + state["cars"].size() + 1);

  std::set<std::string> names;
  for (const auto& [id, entity] : entities)
    if (!(*entity)["names"].empty()) names.insert((*entity)["names"].back()[1].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"group 1 ped 1", "group 2 ped 1", "group 2 ped 2", "car 1", "the dummy", "the player"}));
}

// The page opens on what the scene uses: the stage and door 4, where the player went, but not
// the car parked to the north-west that no slot holds.
TEST_F(StagePage, ThePageOpensOnWhatTheSceneUses) {
  const json& frame = data()["frame"];
  auto inFrame = [&](double x, double y) {
    return x >= frame[0].get<double>() && y >= frame[1].get<double>() && x <= frame[2].get<double>() && y <= frame[3].get<double>();
  };
  for (const json& entity : data()["entities"]) {
    const json& last = entity["track"].back();
    const double x = std::stod(last[1].get<std::string>()), y = std::stod(last[2].get<std::string>());
    if (entity["id"] == "player" || !entity["names"].empty()) {
      EXPECT_TRUE(inFrame(x, y)) << entity["id"];
    }
    if (entity["id"] == "car 3") {
      EXPECT_FALSE(inFrame(x, y)) << "the parked car at " << x << ", " << y;
    }
  }
  EXPECT_TRUE(inFrame(491, -77.7));  // door 4
}

// Every line of the run, key reads aside, in the timeline's words and at its time.
TEST_F(StagePage, TheLinesAreTheTimelinesWords) {
  const json& lines = data()["lines"];
  ASSERT_EQ(lines["steps"].size(), lines["text"].size());
  std::uint32_t t = 0;
  bool found = false;
  for (std::size_t i = 0; i < lines["steps"].size(); ++i) {
    t += lines["steps"][i].get<std::uint32_t>();
    const std::string text = lines["texts"][lines["text"][i].get<std::size_t>()];
    EXPECT_EQ(text.find("key "), std::string::npos) << text;
    if (text == "thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> yes") {
      found = true;
      EXPECT_GE(t, 20'000u);
      EXPECT_LT(t, 20'100u);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_LE(t, 104'000u);
}

// The page is one more output: the trace and the timeline of a run that writes it are those of a
// run that does not, key reads left out of both.
TEST(StagePageOutputs, AskingForThePageChangesNoOtherOutput) {
  auto outputsOf = [](bool page) {
    const scenes::ParsedScenario parsed = scenes::parseScenario(demoRunningTo(70'000), "demo.scn");
    lumaset::nextThreadId = 1;
    lumaset::markerWanted = 1;
    substitute::NativeSystem system;
    std::ostringstream trace, timeline, html;
    records::RunOutputs outputs;
    outputs.trace = &trace;
    outputs.timeline = &timeline;
    if (page) outputs.page = &html;
    outputs.keepEntries = false;
    records::runScenario(parsed.scenario, system, outputs);
    return trace.str() + timeline.str();
  };
  const std::string with = outputsOf(true), without = outputsOf(false);
  EXPECT_EQ(with, without);
  EXPECT_EQ(with.find("\"kind\":\"key\""), std::string::npos);
}

// A ten-minute run of the stage, most of it idle passes, stays a page to mail.
TEST(StagePageSize, ATenMinuteRunStaysUnderTwoMegabytes) {
  const Played played = play(demoRunningTo(600'000));
  EXPECT_LT(played.page.size(), 2'000'000u);
  EXPECT_EQ(dataOf(played.page)["endMs"], 600'000);
}

// What the page carries cannot end its own script elements or its title.
TEST(StagePageMarkup, NoTitleEndsTheScriptOrTheTitle) {
  const Played played = play("run 100\n", "a</script><b>&\"");
  std::size_t ends = 0;
  for (std::size_t at = played.page.find("</script>"); at != std::string::npos; at = played.page.find("</script>", at + 1)) ++ends;
  EXPECT_EQ(ends, 2u);
  EXPECT_NE(played.page.find("<title>Lumaset: a&lt;/script&gt;&lt;b&gt;&amp;&quot;</title>"), std::string::npos);
  EXPECT_EQ(dataOf(played.page)["title"], "a</script><b>&\"");
}

}  // namespace

// A take's steps stand in the takes lane as each starts, and its end; the keys it holds stand in
// the keys lane as the scenario's do.
TEST(StagePageTake, TheTakesLaneFollowsEachStepAndTheKeysLaneTheTakesKeys) {
  const Played played = play(
      "at 20000 player 2.47 962.943 9.973\nat 20000 take\ntap SPACE\nchord INSERT 1\ntap PRIOR 3\ntap BACK\n"
      "chord INSERT 9\nrun 60000\n",
      "take");
  const json data = dataOf(played.page);
  std::vector<std::string> steps, keys;
  for (const json& change : lane(data, "takes")) steps.push_back(change[1].get<std::string>());
  for (const json& change : lane(data, "keys")) keys.push_back(change[1].get<std::string>());
  EXPECT_EQ(steps, (std::vector<std::string>{"none", "tap SPACE", "chord INSERT 1", "tap PRIOR 1 of 3",
                                             "tap PRIOR 2 of 3", "tap PRIOR 3 of 3", "tap BACK", "chord INSERT 9",
                                             "take done"}));
  // A step's keys go up in the moment the next step's go down, so no "none" stands between them.
  EXPECT_EQ(keys, (std::vector<std::string>{"none", "SPACE", "INSERT+1", "PRIOR", "BACK", "INSERT+9", "none"}));
  // The chords lane shows the tutorial's skip by its key, as it shows every key the stage acted on.
  std::vector<std::string> acted;
  for (const json& change : lane(data, "chords"))
    if (change[1] != "none") acted.push_back(change[1].get<std::string>());
  ASSERT_FALSE(acted.empty());
  EXPECT_EQ(acted.front(), "SPACE");
}
