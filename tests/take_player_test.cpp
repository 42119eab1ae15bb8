// The take player's logic on its own: scripted stage lines and a clock in, keys out. Each case
// writes the take as a user would and the lines as the stage says them, and checks the keys the
// player pressed and released, in order, against the steps of the take.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "scenes/scene.h"
#include "scenes/stage_line_reader.h"
#include "scenes/take_player.h"
#include "stage/menu_rows.h"

namespace {

using scenes::TakeAction;
using Lines = std::vector<std::string>;

const std::string kPrefix(lumaset::stage_lines::kPrefix);

// A deed as the stage would say it. The reader refuses a line without the prefix, so the scripted
// deeds all pass through here.
std::string stage(const std::string& deed) { return scenes::concat({kPrefix, deed}); }

// ---- the reader ----------------------------------------------------------------------------------

TEST(StageLineReader, ReadsEachDeedOfTheFormat) {
  // Keys come back as key codes, in the order the line names them: INSERT is 0x2D and the digit 1
  // is 0x31.
  const std::optional<scenes::StageLine> chord = scenes::readStageLine(stage("chord INSERT 1"));
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->deed, lumaset::stage_lines::Deed::chord);
  EXPECT_EQ(chord->first, 0x2D);
  EXPECT_EQ(chord->second, 0x31);
  // The line end is dropped before the value is taken, so "IGMERC2\r\n" reads as IGMERC2. The
  // value stays text, since a menu may show a name as well as a number.
  const std::optional<scenes::StageLine> menu = scenes::readStageLine(stage("menu player up IGMERC2\r\n"));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->menu, lumaset::stage_lines::Menu::player);
  EXPECT_EQ(menu->move, lumaset::stage_lines::Move::up);
  EXPECT_EQ(menu->value, "IGMERC2");
  const std::optional<scenes::StageLine> door = scenes::readStageLine(stage("door 22 out"));
  ASSERT_TRUE(door);
  EXPECT_EQ(door->door, 22u);
  EXPECT_FALSE(door->in);
  for (const char* deed : {"chord INSERT 1", "section LSHIFT Q", "menu actor open 1", "menu time confirm 23",
                           "menu car down 175", "door 1 in", "tutorial skipped"})
    EXPECT_EQ(scenes::describeStageLine(*scenes::readStageLine(stage(deed))), deed);
}

// Lines from anyone: only the stage's own, kept to the format, are read.
TEST(StageLineReader, IgnoresEveryOtherLine) {
  // Near misses, most of them one slip away from a line that would be read. Doors 0 and 23 lie
  // just outside the range 1 to 22. The line with a NUL inside is built with its length, 15,
  // because a plain literal would be cut at the NUL and test only "chord INSERT".
  const std::string refused[] = {
      "",
      "chord INSERT 1",                                           // no prefix
      "Lumaset 2.2: game build A recognised; all four patch sites patched.",  // the report
      "Lumaset stage 2: chord INSERT 1",                          // a version it does not know
      stage("chord INSERT"),                                      // a value short
      stage("chord INSERT 1 2"),                                  // one too many
      stage("chord INSERT  1"),                                   // an empty word
      stage("chord INSERT 1 "),
      stage("chord insert 1"),                                    // key names as keys.h has them
      stage("chord SHIFT 1"),
      stage("menu boat up 3"),
      stage("menu actor sideways 3"),
      stage("menu actor up 3;rm"),
      stage(std::string("menu actor up ").append(40, 'A')),
      stage("door 0 in"),
      stage("door 23 in"),
      stage("door 4 through"),
      stage("door -1 in"),
      stage("tutorial played"),
      stage("jump"),
      stage(std::string("chord INSERT\0 1", 15)),
      stage(std::string(200, 'x')),
  };
  for (const std::string& line : refused) EXPECT_FALSE(scenes::readStageLine(line)) << line;
  // This check is wider than the reader: the report line, refused above as a deed, still counts as
  // the system's own, while another program's line does not.
  EXPECT_TRUE(scenes::isSystemLine("Lumaset 2.2: game build A recognised; all four patch sites patched."));
  EXPECT_FALSE(scenes::isSystemLine("[1234] some other program"));
}

// ---- the language of takes -----------------------------------------------------------------------

scenes::ParsedScenario parse(const std::string& steps, const std::string& before = "") {
  return scenes::parseScenario(scenes::concat({before, "at 1000 take\n", steps, "run 90000\n"}), "t.scn");
}

// The time-out set at the top goes to steps without their own: the chord gets 4000 ms, while
// "within" gives the tap 2000 and the door 30000.
TEST(TakeLanguage, ReadsEveryStepWithItsTimeOut) {
  const scenes::ParsedScenario parsed =
      parse("chord INSERT 1\ntap PAGEUP 3 within 2000\ntap backspace\npause 500\ndoor 22 within 30000\n",
            "set step-timeout 4000\n");
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  ASSERT_TRUE(parsed.scenario.take);
  const scenes::Take& take = *parsed.scenario.take;
  EXPECT_EQ(take.startMs, 1000u);
  EXPECT_EQ(take.line, 2u);
  ASSERT_EQ(take.steps.size(), 5u);
  EXPECT_EQ(take.steps[0].keys, (std::vector<int>{0x2D, 0x31}));
  EXPECT_EQ(take.steps[0].timeoutMs, 4000u);
  // A take may spell keys more loosely than a stage line: PAGEUP gives the same code as PRIOR,
  // 0x21, and "backspace" is accepted in small letters and kept in capitals.
  EXPECT_EQ(take.steps[1].keys, std::vector<int>{0x21});
  EXPECT_EQ(take.steps[1].count, 3u);
  EXPECT_EQ(take.steps[1].timeoutMs, 2000u);
  EXPECT_EQ(take.steps[2].keyNames, std::vector<std::string>{"BACKSPACE"});
  // A tap without a number is one press.
  EXPECT_EQ(take.steps[2].count, 1u);
  EXPECT_EQ(take.steps[3].ms, 500u);
  EXPECT_EQ(take.steps[4].door, 22u);
  EXPECT_EQ(take.steps[4].timeoutMs, 30000u);
  EXPECT_EQ(take.steps[4].line, 7u);
}

TEST(TakeLanguage, RefusesFaultyStepsEachOnItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"chord INSERT 1\nat 0 take\nrun 900\n", "t.scn:1: 'chord' is a step of a take: 'at T take' comes first"},
      {"at 0 take\nat 5 take\nrun 900\n", "t.scn:2: a scene has one take, and it began at line 1"},
      {"at 0 take now\nrun 900\n", "t.scn:1: 'take' takes nothing more; its steps follow on the lines below"},
      {"at 0 take\nchord INSERT\nrun 900\n", "t.scn:2: 'chord' takes two keys, held together"},
      {"at 0 take\nchord INSERT INSERT\nrun 900\n", "t.scn:2: 'chord' takes two different keys"},
      {"at 0 take\nchord INSERT 1 within 0\nrun 900\n",
       "t.scn:2: '0' is not a time-out in ms (a whole number from 1 to 3600000, an hour)"},
      {"at 0 take\ndoor 4 within 3600001\nrun 900\n",
       "t.scn:2: '3600001' is not a time-out in ms (a whole number from 1 to 3600000, an hour)"},
      {"at 0 take\ntap PRIOR 0\nrun 900\n",
       "t.scn:2: '0' is not how many times (a whole number from 1 to 177, the length of the longest menu)"},
      {"at 0 take\nchord INSERT 0\ntap NEXT 25\nrun 900\n",
       "t.scn:3: '25' is not how many times (a whole number from 1 to 24, the length of the menu the chord before opens)"},
      {"at 0 take\npause 4294967295\nrun 900\n", "t.scn:2: 'pause' takes a time in ms, at most 3600000 (an hour)"},
      {"set step-timeout 0\nat 0 take\nrun 900\n", "t.scn:1: step-timeout must be at least 1"},
      {"set step-timeout 3600001\nat 0 take\nrun 900\n", "t.scn:1: step-timeout must be at most 3600000 (an hour)"},
      {"at 0 take\nchord INSERT 0\npick 24\nrun 900\n",
       "t.scn:3: the time menu the chord before opens never shows '24': it shows the hours 0 to 23"},
      {"at 0 take\nchord INSERT 7\npick 177\nrun 900\n",
       "t.scn:3: the car menu the chord before opens never shows '177': it shows the models 130 to 175"},
      {"at 0 take\npick 500\nrun 900\n", "t.scn:2: no menu shows '500'"},
      {"at 0 take\npick NOBODY\nrun 900\n", "t.scn:2: no menu shows 'NOBODY'"},
      {"at 0 take\npick\nrun 900\n", "t.scn:2: 'pick' takes the value to choose: an hour, a model's number or a model's name"},
      {"at 0 take\nready now\nrun 900\n", "t.scn:2: 'ready' takes nothing more but 'within MS'"},
      {"at 0 take\nchord LEFT SHIFT\nrun 900\n", "t.scn:2: 'chord' takes two keys, held together"},
      {"at 0 take\nchord INSERT PERIDO\nrun 900\n", "t.scn:2: unknown key name 'PERIDO' (did you mean PERIOD?)"},
      {"at 0 take\ntap Q\nrun 900\n",
       "t.scn:2: 'tap' takes a key the stage acts on alone: PRIOR, NEXT or BACK in a menu, or SPACE to skip the "
       "mini-tutorial; for Q with another key, use 'chord'"},
      {"at 0 take\npause soon\nrun 900\n", "t.scn:2: 'pause' takes a time in ms, at most 3600000 (an hour)"},
      {"at 0 take\ndoor 23\nrun 900\n", "t.scn:2: 'door' takes a door's number, 1 to 22"},
      {"at 0 take\nchrod INSERT 1\nrun 900\n", "t.scn:2: unknown instruction 'chrod' (did you mean chord?)"},
  };
  for (const Case& c : cases) {
    const scenes::ParsedScenario parsed = scenes::parseScenario(c.text, "t.scn");
    ASSERT_TRUE(parsed.error) << c.text;
    EXPECT_EQ(parsed.error->message(), c.error);
  }
}

// ---- the player ----------------------------------------------------------------------------------

// Plays a take and writes down what the player did, in the words the timeline uses.
class Player {
 public:
  explicit Player(const std::string& steps) {
    const scenes::ParsedScenario parsed = parse(steps);
    EXPECT_FALSE(parsed.error) << parsed.error->message();
    player_ = std::make_unique<scenes::TakePlayer>("t.scn", *parsed.scenario.take, view_);
  }
  void start(std::uint32_t ms) { keep(player_->start(ms)); }
  void says(const std::string& deed, std::uint32_t ms) { keep(player_->hear(stage(deed), ms)); }
  void hears(const std::string& text, std::uint32_t ms) { keep(player_->hear(text, ms)); }
  void tick(std::uint32_t ms) { keep(player_->tick(ms)); }
  void abort(std::uint32_t ms) { keep(player_->abort(ms, "the start key")); }
  void keep(const scenes::TakeActions& actions) {
    for (const TakeAction& a : actions) {
      std::string keys;
      for (int key : a.keys) keys.append(" ").append(scenes::keyName(key));
      if (a.kind == TakeAction::Kind::keysDown) done_.push_back(scenes::concat({"down", keys}));
      if (a.kind == TakeAction::Kind::keysUp) done_.push_back(scenes::concat({"up", keys}));
      if (a.kind == TakeAction::Kind::finished) done_.push_back("done");
      if (a.kind == TakeAction::Kind::stepDone) stepsDone_.push_back(a.what);
      if (a.kind == TakeAction::Kind::stopped) done_.push_back(scenes::concat({"stopped: ", a.what}));
    }
  }

  // The keys pressed and released, and how the take ended, since the last call.
  Lines done() { return std::exchange(done_, {}); }
  // The steps done, as the player names them when it says so.
  const Lines& stepsDone() const { return stepsDone_; }
  scenes::TakePlayer& operator*() { return *player_; }

 private:
  scenes::StageView view_;
  std::unique_ptr<scenes::TakePlayer> player_;
  Lines done_;
  Lines stepsDone_;
};

TEST(TakePlayer, ReleasesAChordTheMomentTheStageActsOnIt) {
  Player p("chord INSERT 9\n");
  p.start(1000);
  // Starting the take presses the first step's keys at once, without waiting for a tick.
  EXPECT_EQ(p.done(), (Lines{"down INSERT 9"}));
  p.says("chord INSERT 9", 1020);
  // One line from the stage both releases the chord and, as this was the last step, finishes the
  // take.
  EXPECT_EQ(p.done(), (Lines{"up INSERT 9", "done"}));
  EXPECT_TRUE((*p).finished());
  EXPECT_TRUE((*p).held().empty());
}

// Lines that are not the stage's own, or not of its format, leave a held chord held; the stage
// acting on another chord while it is held (a key read as another, a late release of the chord
// before, a hand on the keyboard) stops the take at once, naming both.
TEST(TakePlayer, HoldsAChordUntilItsLineAndStopsWhenAnotherActs) {
  Player p("chord LSHIFT Q\nchord DELETE BACKSPACE\nchord RSHIFT Y\n");
  p.start(0);
  EXPECT_EQ(p.done(), (Lines{"down LSHIFT Q"}));
  for (std::uint32_t pass = 1; pass <= 6; ++pass) {
    p.tick(pass * 660);
    p.hears("Lumaset stage 1: section LSHIFT", pass * 660);
    p.hears("someone else: section LSHIFT W", pass * 660);
    p.says("menu actor up 3", pass * 660);
  }
  EXPECT_EQ(p.done(), Lines{});
  p.says("section LSHIFT Q", 4700);
  EXPECT_EQ(p.done(), (Lines{"up LSHIFT Q", "down DELETE BACK"}));
  p.says("chord BACK DELETE", 5400);
  EXPECT_EQ(p.done(), (Lines{"up DELETE BACK", "down RSHIFT Y"}));
  p.says("section LSHIFT Y", 5500);
  EXPECT_EQ(p.done(), (Lines{"up RSHIFT Y", "stopped: t.scn:4: chord RSHIFT Y: the stage acted on section LSHIFT Y while "
                                            "RSHIFT+Y was held"}));
  EXPECT_TRUE((*p).held().empty());
}

// Each menu: its key held until the open menu has made the move that key answers, one tap at a
// time; a tap waits for a menu to open before it presses.
TEST(TakePlayer, TapsEachMenuOneMoveAtATime) {
  struct Case {
    const char* menu;
    const char* chord;
  };
  for (const Case c : {Case{"time", "INSERT 0"}, Case{"actor", "INSERT 1"}, Case{"car", "INSERT 5"}, Case{"player", "INSERT S"}}) {
    SCOPED_TRACE(c.menu);
    const std::string chord = scenes::concat({"chord ", c.chord});
    const auto menu = [&](const char* move) { return scenes::concat({"menu ", c.menu, " ", move}); };
    Player p(scenes::concat({chord, "\ntap PRIOR 2\ntap NEXT\ntap BACK\n"}));
    p.start(0);
    p.says(chord, 300);
    EXPECT_EQ(p.done(), (Lines{scenes::concat({"down ", c.chord}), scenes::concat({"up ", c.chord})}));
    p.says(menu("open 7"), 360);
    EXPECT_EQ(p.done(), (Lines{"down PRIOR"}));
    p.says(menu("down 6"), 400);  // not the move PRIOR answers
    EXPECT_EQ(p.done(), Lines{});
    p.says(menu("up 8"), 420);
    EXPECT_EQ(p.done(), (Lines{"up PRIOR", "down PRIOR"}));
    p.says(menu("up 9"), 480);
    EXPECT_EQ(p.done(), (Lines{"up PRIOR", "down NEXT"}));
    p.says(menu("down 8"), 540);
    EXPECT_EQ(p.done(), (Lines{"up NEXT", "down BACK"}));
    p.says(menu("confirm 8"), 600);
    EXPECT_EQ(p.done(), (Lines{"up BACK", "done"}));
    EXPECT_EQ(p.stepsDone(), (Lines{chord, "tap PRIOR 2 of 2", "tap NEXT", "tap BACK"}));
  }
}

// Unlike the menu keys, SPACE goes down with no menu open; its answer is the tutorial line, not a
// menu move.
TEST(TakePlayer, SpaceIsHeldUntilTheTutorialIsSkipped) {
  Player p("tap SPACE\n");
  p.start(0);
  EXPECT_EQ(p.done(), (Lines{"down SPACE"}));
  p.says("tutorial skipped", 4180);
  EXPECT_EQ(p.done(), (Lines{"up SPACE", "done"}));
}

TEST(TakePlayer, PausesAndWaitsForADoor) {
  Player p("pause 500\ndoor 22\nchord INSERT T\n");
  p.start(0);
  // The deadline is a time on the caller's clock, not a length: a pause of 500 begun at 0 ends at
  // 500.
  EXPECT_EQ((*p).nextDeadline(), 500u);
  p.tick(499);
  EXPECT_EQ(p.done(), Lines{});
  p.tick(500);
  // Waiting for a door presses nothing, and another door's line does not end the wait. The step
  // names no direction; here the line for going in ends it.
  p.says("door 4 in", 900);
  EXPECT_EQ(p.done(), Lines{});
  p.says("door 22 in", 1000);
  EXPECT_EQ(p.done(), (Lines{"down INSERT T"}));
}

// A step not done in time ends the take with its line and what the stage was doing, and lets go
// of what it held.
TEST(TakePlayer, AStepThatTimesOutStopsTheTakeAndSaysWhy) {
  Player p("chord INSERT 1\nchord INSERT 2 within 3000\n");
  p.start(0);
  p.says("chord INSERT 1", 100);
  p.says("menu actor open 1", 120);
  p.says("menu actor up 2", 200);
  p.done();
  p.tick(3099);
  EXPECT_EQ(p.done(), Lines{});
  p.tick(3100);
  EXPECT_EQ(p.done(), (Lines{"up INSERT 2",
                             "stopped: t.scn:3: chord INSERT 2 timed out after 3000 ms; the actor menu was open, "
                             "showing 2, and the stage's last deed was menu actor up 2"}));
  EXPECT_FALSE((*p).running());
  EXPECT_TRUE((*p).held().empty());
  p.says("chord INSERT 2", 3200);
  EXPECT_EQ(p.done(), Lines{});
}

TEST(TakePlayer, ATapWithNoMenuOpenPressesNothingAndTimesOut) {
  Player p("chord INSERT T\ntap PRIOR within 2000\n");
  p.start(0);
  p.says("chord INSERT T", 500);
  EXPECT_EQ(p.done(), (Lines{"down INSERT T", "up INSERT T"}));
  p.tick(2500);
  EXPECT_EQ(p.done(), (Lines{"stopped: t.scn:3: tap PRIOR timed out after 2000 ms; no menu was open, and the stage's "
                             "last deed was chord INSERT T"}));
}

TEST(TakePlayer, AbortReleasesEveryKeyHeld) {
  Player p("tap SPACE\nchord HOME E\n");
  p.start(0);
  p.says("tutorial skipped", 10);
  p.done();
  // The skipped tutorial ended the first step, so SPACE is no longer held; what remains is the
  // second step's chord, HOME and E.
  EXPECT_EQ((*p).held(), (std::vector<int>{0x24, 0x45}));
  p.abort(20);
  EXPECT_EQ(p.done(), (Lines{"up HOME E", "stopped: t.scn:3: chord HOME E stopped: the start key"}));
  EXPECT_TRUE((*p).held().empty());
  // Aborting a take that has already stopped gives no actions, neither a second release nor a
  // second message.
  p.abort(30);
  EXPECT_EQ(p.done(), Lines{});
}


// ---- steps that land where they mean -------------------------------------------------------------

// The rows the take player reads as opening a menu are exactly the rows whose handler runs one.
TEST(MenuRows, AreTheRowsWhoseHandlersOpenTheMenus) {
  using lumaset::MenuOpened;
  using lumaset::passHandler;
  auto opens = [](const lumaset::PassTest& test) -> std::optional<MenuOpened> {
    if (test.handler == &passHandler<lumaset::runTimeOfDayMenu>) return MenuOpened::time;
    if (test.handler == &passHandler<lumaset::createActorGroup>) return MenuOpened::actor;
    if (test.handler == &passHandler<lumaset::runCarModelMenu>) return MenuOpened::car;
    if (test.handler == &passHandler<lumaset::runPlayerModelMenu>) return MenuOpened::player;
    return std::nullopt;
  };
  std::size_t listed = 0;
  for (std::size_t row = 0; row < std::size(lumaset::passTests); ++row) {
    const auto listedRow = std::find_if(std::begin(lumaset::menuRows), std::end(lumaset::menuRows),
                                        [&](const lumaset::MenuRow& m) { return m.row == row; });
    const std::optional<MenuOpened> menu = opens(lumaset::passTests[row]);
    ASSERT_EQ(menu.has_value(), listedRow != std::end(lumaset::menuRows)) << "row " << row + 1;
    if (menu) {
      EXPECT_EQ(*menu, listedRow->menu) << "row " << row + 1;
    }
    listed += menu ? 1 : 0;
  }
  EXPECT_EQ(listed, std::size(lumaset::menuRows));
}

// A pick goes the shortest way round the open menu's ring, which the chord that opened it tells
// for the car menus, and chooses once the menu shows the value.
TEST(TakePlayer, PickStepsTheShortestWayRoundAndChooses) {
  struct Case {
    const char* chord;
    const char* open;
    const char* pick;
    Lines moves;  // the menu's lines for each key the player presses, in turn
    Lines keys;   // the keys it presses, in turn
  };
  const Case cases[] = {
      {"INSERT 0", "time open 22", "2", {"time up 23", "time up 0", "time up 1", "time up 2", "time confirm 2"},
       {"PRIOR", "PRIOR", "PRIOR", "PRIOR", "BACK"}},
      {"INSERT 0", "time open 3", "1", {"time down 2", "time down 1", "time confirm 1"}, {"NEXT", "NEXT", "BACK"}},
      // Car 1's list A ends at 179, car 2's at 175: from its last model, 131 is two steps up for car
      // 2 and three for car 1.
      {"INSERT 5", "car open 178", "131", {"car up 179", "car up 130", "car up 131", "car confirm 131"},
       {"PRIOR", "PRIOR", "PRIOR", "BACK"}},
      {"INSERT 7", "car open 175", "131", {"car up 130", "car up 131", "car confirm 131"}, {"PRIOR", "PRIOR", "BACK"}},
      // The actor ring skips 7 and 8, and its named models follow 106.
      {"INSERT 1", "actor open 9", "6", {"actor down 6", "actor confirm 6"}, {"NEXT", "BACK"}},
      {"INSERT 1", "actor open 105", "bga", {"actor up 106", "actor up BGA", "actor confirm BGA"}, {"PRIOR", "PRIOR", "BACK"}},
      {"INSERT S", "player open BGA", "BGA", {"player confirm BGA"}, {"BACK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(scenes::concat({c.chord, " ", c.open, " pick ", c.pick}));
    Player p(scenes::concat({"chord ", c.chord, "\npick ", c.pick, "\n"}));
    p.start(0);
    p.says(scenes::concat({"chord ", c.chord}), 100);
    p.done();
    p.says(scenes::concat({"menu ", c.open}), 120);
    Lines pressed;
    std::uint32_t ms = 200;
    for (const std::string& move : c.moves) {
      const Lines down = p.done();
      ASSERT_FALSE(down.empty());
      pressed.push_back(down.back().substr(5));
      p.says(scenes::concat({"menu ", move}), ms += 80);
    }
    EXPECT_EQ(pressed, c.keys);
    EXPECT_EQ(p.done(), (Lines{"up BACK", "done"}));
    ASSERT_EQ((*p).summary().choices.size(), 1u);
    EXPECT_EQ((*p).summary().choices[0].value, std::string(c.moves.back()).substr(std::string(c.moves.back()).rfind(' ') + 1));
  }
}

// A value the open menu never shows, where the file could not tell which menu would be open,
// stops the take as soon as the menu opens.
TEST(TakePlayer, APickTheOpenMenuNeverShowsStopsTheTake) {
  Player p("pick 23\n");
  p.start(0);
  p.says("chord INSERT 5", 100);
  p.says("menu car open 130", 120);
  EXPECT_EQ(p.done(), (Lines{"stopped: t.scn:2: pick 23: the car menu open never shows 23: it shows the models 130 to 179"}));
}

// A menu whose opening was not heard (the companion started while it was open) has no ring to
// go by: the pick steps up, and gives up once it has gone round the longest ring.
TEST(TakePlayer, APickInAMenuOfUnknownRingGoesRoundOnce) {
  Player p("pick 131\n");
  p.says("menu car up 176", 0);
  p.start(10);
  EXPECT_EQ(p.done(), (Lines{"down PRIOR"}));
  for (const char* model : {"177", "178", "179", "130"}) p.says(scenes::concat({"menu car up ", model}), 100);
  p.done();
  p.says("menu car up 131", 200);
  EXPECT_EQ(p.done(), (Lines{"up PRIOR", "down BACK"}));
  Player never("pick 175\n");
  never.says("menu car up 185", 0);
  never.start(10);
  for (std::uint32_t move = 0; move < 177; ++move) never.says("menu car up 186", 100 + move);
  EXPECT_EQ(never.done().back(), "down PRIOR");
  never.says("menu car up 187", 400);
  EXPECT_EQ(never.done(), (Lines{"up PRIOR", "stopped: t.scn:2: pick 175: the car menu went round without showing 175"}));
}

// A release that reached the game late steps the menu once more than the take asked for, here
// while BACKSPACE is already held for the next step: the player lets go, steps back, and chooses
// what the taps meant, saying so.
TEST(TakePlayer, AMenuSteppedPastWhatTheTapsMeantIsSteppedBack) {
  Player p("chord INSERT 1\ntap PRIOR 2\ntap BACK\n");
  p.start(0);
  p.says("chord INSERT 1", 100);
  p.says("menu actor open 4", 120);
  p.says("menu actor up 5", 200);
  p.says("menu actor up 6", 260);
  EXPECT_EQ(p.done(), (Lines{"down INSERT 1", "up INSERT 1", "down PRIOR", "up PRIOR", "down PRIOR", "up PRIOR", "down BACK"}));
  p.says("menu actor up 9", 300);
  EXPECT_EQ(p.done(), (Lines{"up BACK", "down NEXT"}));
  p.says("menu actor down 6", 360);
  EXPECT_EQ(p.done(), (Lines{"up NEXT", "down BACK"}));
  p.says("menu actor confirm 6", 420);
  EXPECT_EQ(p.done(), (Lines{"up BACK", "done"}));
  const scenes::TakeSummary summary = (*p).summary();
  ASSERT_EQ(summary.corrections.size(), 1u);
  EXPECT_EQ(summary.corrections[0], "the actor menu stepped up to 9 with no key of the take's held (a key's release reached "
                                    "the game late): stepping back to 6");
  EXPECT_EQ(summary.stepsDone, 3u);
}

// A menu's confirm line closes it for the player: a tap right after it waits for the next menu.
TEST(TakePlayer, ATapAfterAConfirmWaitsForTheNextMenu) {
  Player p("chord INSERT 2\ntap BACK\ntap PRIOR\n");
  p.start(0);
  p.says("chord INSERT 2", 100);
  p.says("menu actor open 1", 120);
  p.done();
  p.says("menu actor confirm 1", 200);
  EXPECT_EQ(p.done(), (Lines{"up BACK"}));
  p.says("menu actor open 1", 300);
  EXPECT_EQ(p.done(), (Lines{"down PRIOR"}));
}

// Ready: at once on a stage that said so; else when it does; a stage that begins again is not
// ready until it says so again.
TEST(TakePlayer, AReadyStepWaitsForTheStageToSayItIsReady) {
  scenes::StageView view;
  view.hear(stage("stage begins"));
  view.hear(stage("stage ready"));
  EXPECT_TRUE(view.ready());
  Player ready("ready\nchord INSERT 9\n");
  ready.says("stage ready", 0);
  ready.start(10);
  EXPECT_EQ(ready.done(), (Lines{"down INSERT 9"}));
  Player waits("ready within 5000\nchord INSERT 9\n");
  waits.says("stage ready", 0);
  waits.says("stage begins", 5);
  waits.start(10);
  waits.says("tutorial skipped", 900);
  EXPECT_EQ(waits.done(), Lines{});
  waits.says("stage ready", 1000);
  EXPECT_EQ(waits.done(), (Lines{"down INSERT 9"}));
}

// While the game's window is not in front nothing is held and the time-out stands still; back
// in front, the step's keys go down again.
TEST(TakePlayer, HeldBackReleasesTheKeysAndPausesTheTimeOut) {
  Player p("chord HOME E within 1000\n");
  p.start(0);
  p.done();
  p.keep((*p).holdBack(400, "the game's window is not in front"));
  EXPECT_EQ(p.done(), (Lines{"up HOME E"}));
  EXPECT_EQ((*p).nextDeadline(), std::nullopt);
  p.tick(5000);
  EXPECT_EQ(p.done(), Lines{});
  p.keep((*p).goOn(5400));
  EXPECT_EQ(p.done(), (Lines{"down HOME E"}));
  EXPECT_EQ((*p).nextDeadline(), 6000u);
  p.says("section HOME E", 5500);
  EXPECT_EQ(p.done(), (Lines{"up HOME E", "done"}));
}

// ---- writing a take ------------------------------------------------------------------------------

// The names GAME KEYS prints are take names too, '+' between keys as GAME KEYS writes a chord.
TEST(TakeLanguage, ReadsTheKeyNamesGameKeysPrints) {
  const scenes::ParsedScenario parsed =
      parse("chord LEFT SHIFT + COMMA\nchord right ctrl period\ntap PAGE UP 3\ntap page down\nchord INSERT + 1\n");
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  const std::vector<scenes::TakeStep>& steps = parsed.scenario.take->steps;
  EXPECT_EQ(steps[0].keys, (std::vector<int>{0xA0, 0xBC}));
  EXPECT_EQ(steps[0].keyNames, (std::vector<std::string>{"LEFT SHIFT", "COMMA"}));
  EXPECT_EQ(steps[1].keys, (std::vector<int>{0xA3, 0xBE}));
  EXPECT_EQ(steps[2].keys, std::vector<int>{0x21});
  EXPECT_EQ(steps[2].count, 3u);
  EXPECT_EQ(steps[3].keys, std::vector<int>{0x22});
  EXPECT_EQ(steps[4].keys, (std::vector<int>{0x2D, 0x31}));
}

// A file as Notepad saves it in "Unicode" (UTF-16 with its byte-order mark, either order), and
// lines that end in a CR alone, read as the same take.
TEST(TakeLanguage, ReadsUtf16FilesAndEveryLineEnd) {
  const std::string text = "at 1000 take\r\nchord INSERT 1\rpick 6\npause 50\r\rrun 9000";
  auto utf16 = [&](bool big) {
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) bytes += big ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  for (const std::string& file : {text, utf16(false), utf16(true)}) {
    const scenes::ParsedScenario parsed = scenes::parseScenario(file, "t.scn");
    ASSERT_FALSE(parsed.error) << parsed.error->message();
    ASSERT_TRUE(parsed.scenario.take);
    const std::vector<scenes::TakeStep>& steps = parsed.scenario.take->steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].value, "6");
    EXPECT_EQ(steps[2].line, 4u);
    EXPECT_EQ(parsed.scenario.endMs, 9000u);
  }
}

}  // namespace
