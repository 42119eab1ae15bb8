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
#include "chord_names.h"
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
  // The presses the stage never read: a chord of the demo that the tables no longer hold is
  // among them, which says why a lane missed its change.
  std::string missedPresses;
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
  std::string missed;
  for (const std::string& press : result.missedPresses) missed += "\n  " + press;
  return {page.str(), state.str(), missed.empty() ? std::string() : "; presses the stage never read:" + missed};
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
    EXPECT_EQ(at(lane(data(), c.lane), c.ms)[1], c.shows)
        << c.lane << " at " << scenes::formatTime(c.ms) << demo_->missedPresses;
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

// The page opens on where the scene's entities spend their time: the stage, where the player
// walked in and the actors and cars stand, not door 4, which the player walked to and through
// in the last seconds, nor the car parked to the north-west that no slot holds. Everything the
// scene used, door 4 among it, is the other frame.
TEST_F(StagePage, ThePageOpensOnWhereTheEntitiesSpendTheirTime) {
  auto inFrame = [&](const char* which, double x, double y) {
    const json& frame = data()[which];
    return x >= frame[0].get<double>() && y >= frame[1].get<double>() && x <= frame[2].get<double>() && y <= frame[3].get<double>();
  };
  auto xy = [](const json& point) { return std::pair{std::stod(point[1].get<std::string>()), std::stod(point[2].get<std::string>())}; };
  for (const json& entity : data()["entities"]) {
    const json& track = entity["track"];
    if (entity["id"] == "car 3") {
      const auto [x, y] = xy(track.back());
      EXPECT_FALSE(inFrame("frameAll", x, y)) << "the parked car at " << x << ", " << y;
    }
    if (entity["names"].empty()) continue;
    // Where it stood longest.
    std::size_t longest = 0;
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
      const std::uint32_t until = i + 1 < track.size() ? track[i + 1][0].get<std::uint32_t>() : 104'000u;
      if (track[i][4] == 1 && until - track[i][0].get<std::uint32_t>() > most) {
        most = until - track[i][0].get<std::uint32_t>();
        longest = i;
      }
    }
    const auto [x, y] = xy(track[longest]);
    EXPECT_TRUE(inFrame("frame", x, y)) << entity["id"] << " at " << x << ", " << y;
  }
  EXPECT_TRUE(inFrame("frame", 2.47, 962.943));  // where the player walked into the stage
  EXPECT_FALSE(inFrame("frame", 491, -77.7));    // door 4
  EXPECT_TRUE(inFrame("frameAll", 491, -77.7));
  const json& frame = data()["frame"];
  EXPECT_LT(frame[2].get<double>() - frame[0].get<double>(), 100) << "the stage drawn small";
}

// The lines are the folded timeline's, in its words and at its times: no key read, an idle pass
// said in one line, a fold's note where the timeline writes it.
TEST_F(StagePage, TheLinesAreTheFoldedTimelinesWords) {
  const json& lines = data()["lines"];
  ASSERT_EQ(lines["steps"].size(), lines["texts"].size());
  std::uint32_t t = 0;
  bool found = false, pass = false, note = false;
  for (std::size_t i = 0; i < lines["steps"].size(); ++i) {
    t += lines["steps"][i].get<std::uint32_t>();
    const std::string text = lines["texts"][i];
    EXPECT_EQ(text.find("key "), std::string::npos) << text;
    pass = pass || text.find(": no chord acted; 45 door spots, none counted") != std::string::npos;
    note = note || text.rfind("           ... ", 0) == 0;
    if (text == "thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> yes") {
      found = true;
      EXPECT_GE(t, 20'000u);
      EXPECT_LT(t, 20'100u);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(pass);
  EXPECT_TRUE(note);
  EXPECT_LE(t, 104'000u);
}

// A lane's change names the line that caused it: the stage's own line for a chord and a menu,
// the command for the clock and the weather, the scenario's event for the keys.
TEST_F(StagePage, ALanesChangeNamesTheLineThatCausedIt) {
  const json& lines = data()["lines"];
  std::vector<std::uint32_t> times;
  std::uint32_t t = 0;
  for (const json& step : lines["steps"]) times.push_back(t += step.get<std::uint32_t>());
  struct Case {
    const char* lane;
    const char* shows;
    const char* line;
  };
  const Case cases[] = {
      {"chords", "INSERT+T", "thread 2   SAYS chord INSERT T"},
      {"menus", "actor menu: model 3", "thread 2   SAYS menu actor up 3"},
      {"clock", "02:00", "thread 2   setClock(2, 0)  -> clock set to 02:00"},
      {"weather", "cloudy", "thread 2   setWeather(1)  -> weather set to 1"},
      {"keys", "LSHIFT+Q", "scenario   down LSHIFT Q"},
  };
  for (const Case& c : cases) {
    bool seen = false;
    for (const json& change : lane(data(), c.lane)) {
      if (change[1] != c.shows) continue;
      seen = true;
      const long cause = change[2].get<long>();
      ASSERT_GE(cause, 0) << c.lane << " " << c.shows;
      EXPECT_EQ(lines["texts"][cause], c.line) << c.lane;
      // A lane the world's state gives changes where the page looks next, after the frame.
      EXPECT_LE(times[cause], change[0].get<std::uint32_t>()) << c.lane;
      EXPECT_LE(change[0].get<std::uint32_t>() - times[cause], 20u) << c.lane;
      break;
    }
    EXPECT_TRUE(seen) << c.lane << " never shows " << c.shows << demo_->missedPresses;
  }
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

// An hour of the stage left alone is a page of its story, not of its polls.
TEST(StagePageSize, AnIdleHourStaysUnderAThirdOfAMegabyte) {
  const Played played = play(readFile(LUMASET_IDLE_STAGE_SCENARIO));
  EXPECT_LE(played.page.size(), 300'000u);
  EXPECT_EQ(dataOf(played.page)["endMs"], 3'600'000);
}

// What the page carries cannot end its own script elements or its title, nor open a comment
// in which the parser would read "<script>" as an element that swallows the rest of the page.
TEST(StagePageMarkup, NoTitleEndsTheScriptOrTheTitle) {
  for (const std::string title : {"a</script><b>&\"", "<!--<script>x.scn", "]]><!-- -->"}) {
    const Played played = play("run 100\n", title);
    std::size_t ends = 0;
    for (std::size_t at = played.page.find("</script>"); at != std::string::npos; at = played.page.find("</script>", at + 1)) ++ends;
    EXPECT_EQ(ends, 2u) << title;
    EXPECT_EQ(played.page.find("<!--"), std::string::npos) << title;
    const std::size_t data = played.page.find("id=\"lumaset-data\">");
    const std::string carried = played.page.substr(data, played.page.find("</script>", data) - data);
    EXPECT_EQ(carried.find_first_of("<&", 1), std::string::npos) << title;
    EXPECT_EQ(dataOf(played.page)["title"], title);
  }
  const Played played = play("run 100\n", "a</script><b>&\"");
  EXPECT_NE(played.page.find("<title>Lumaset: a&lt;/script&gt;&lt;b&gt;&amp;&quot;</title>"), std::string::npos);
}

}  // namespace

// A fresh start ends every entity of the run before it; the handles dealt after it are new
// entities of the next run, and the runs lane marks the moment.
TEST(StagePageFreshStart, AFreshStartEndsTheOldEntitiesAndBeginsNewOnes) {
  const Played played = play("at 20000 player 2.47 962.943 9.973\nat 28000 reset\nrun 40000\n", "fresh start");
  const json data = dataOf(played.page);
  std::map<std::string, std::set<int>> runsOf;
  for (const json& entity : data["entities"]) {
    const int run = entity["run"].get<int>();
    runsOf[entity["id"].get<std::string>()].insert(run);
    const json& track = entity["track"];
    if (run == 1) {
      EXPECT_EQ(at(track, 28'000)[4], 0) << entity["id"] << " of run 1 stands on after the fresh start";
    } else {
      EXPECT_GE(track[0][0].get<std::uint32_t>(), 28'000u) << entity["id"] << " of run 2 stood before it";
    }
  }
  EXPECT_EQ(runsOf["player"], (std::set<int>{1, 2}));
  EXPECT_EQ(runsOf["car 1"], (std::set<int>{1, 2})) << "the welcome car, dealt handle 1 in each run";
  EXPECT_EQ(at(lane(data, "runs"), 27'999)[1], "run 1");
  EXPECT_EQ(at(lane(data, "runs"), 28'000)[1], "run 2");
}

// A take's steps stand in the takes lane as each starts, and its end; the keys it holds stand in
// the keys lane as the scenario's do.
TEST(StagePageTake, TheTakesLaneFollowsEachStepAndTheKeysLaneTheTakesKeys) {
  const std::string weather = chord_names::kWeather;
  const std::string group1 = chord_names::sceneChordOf<lumaset::createActorGroup>(1);
  const Played played = play(
      "at 20000 player 2.47 962.943 9.973\nat 20000 take\ntap SPACE\nchord " + group1 + "\ntap PRIOR 3\ntap BACK\n"
      "chord " + weather + "\nrun 60000\n",
      "take");
  const json data = dataOf(played.page);
  std::vector<std::string> steps, keys;
  for (const json& change : lane(data, "takes")) steps.push_back(change[1].get<std::string>());
  for (const json& change : lane(data, "keys")) keys.push_back(change[1].get<std::string>());
  EXPECT_EQ(steps, (std::vector<std::string>{"none", "tap SPACE", "chord " + group1, "tap PRIOR 1 of 3",
                                             "tap PRIOR 2 of 3", "tap PRIOR 3 of 3", "tap BACK", "chord " + weather,
                                             "take done"}));
  // A step's keys go up in the moment the next step's go down, so no "none" stands between them.
  EXPECT_EQ(keys, (std::vector<std::string>{"none", "SPACE", chord_names::laneName(lumaset::chordOf<lumaset::createActorGroup>(1)), "PRIOR", "BACK",
                                            chord_names::laneName(lumaset::kNextWeatherChord), "none"}));
  // The chords lane shows the tutorial's skip by its key, as it shows every key the stage acted on.
  std::vector<std::string> acted;
  for (const json& change : lane(data, "chords"))
    if (change[1] != "none") acted.push_back(change[1].get<std::string>());
  ASSERT_FALSE(acted.empty());
  EXPECT_EQ(acted.front(), "SPACE");
}
