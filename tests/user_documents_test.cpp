// The user's documents, docs/READ ME.txt and docs/GAME KEYS.txt, against the system: every text
// they quote in double quotes is one the system shows or reports, the lists they copy are the
// system's own, and the READ ME's first session, played as docs/first_session.scn, shows what the
// READ ME says each step shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/custom_texts.h"
#include "bridge/report.h"
#include "bridge/scheduler.h"
#include "bridge/version.h"
#include "stage/car_menu_table.h"
#include "stage/door_table.h"
#include "stage/global_chords.h"
#include "stage/main_loop_table.h"
#include "stage/model_names_table.h"
#include "scripts/intro.h"
#include "substitute/native_system.h"
#include "records/record.h"

namespace {

const std::string kDocs = LUMASET_DOCS_DIR;

std::string readDocument(const std::string& name) {
  std::ifstream in(kDocs + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of spaces and line breaks as one space, as a reader reads wrapped lines.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text the player reads: the host's formatting tokens left out.
std::string onScreen(const char16_t* text) {
  std::string out = records::toUtf8(text);
  for (const char* token : {"~r~", "~b~", "~h~"})
    for (std::size_t at; (at = out.find(token)) != std::string::npos;) out.erase(at, 3);
  return out;
}

// Everything the system can show or report, in the words a user sees.
std::vector<std::string> systemTexts() {
  std::vector<std::string> texts;
  for (const lumaset::TextEntry& entry : lumaset::customTexts) texts.push_back(onScreen(entry.text));
  lumaset::ReportText said;
  const auto add = [&] { texts.emplace_back(said); };
  for (const lumaset::HostBuild* build : {&lumaset::kBuildA, &lumaset::kBuildB}) {
    for (const lumaset::HostMismatch why : {lumaset::HostMismatch::stepCall, lumaset::HostMismatch::shutdownCall,
                                            lumaset::HostMismatch::resetCall, lumaset::HostMismatch::textLookup}) {
      lumaset::describeUnknownHost({build, why}, said);
      add();
    }
    for (const std::uintptr_t site : {build->sites.scriptStep, build->sites.scriptShutdown, build->sites.scriptReset,
                                      build->sites.textLookup}) {
      lumaset::describeUnknownHost({build, lumaset::HostMismatch::unreadable, site - 5}, said);
      add();
    }
    // Patched or not, with no range or any one range left writable.
    const lumaset::PatchPlan plan = lumaset::planPatches(build->sites, build->sites);
    for (std::size_t refused = 0; refused <= plan.size(); ++refused) {
      for (std::size_t stayed = 0; stayed <= plan.size(); ++stayed) {
        lumaset::PatchResult result;
        result.patched = refused == plan.size();
        result.refusedRange = refused;
        result.wanted.fill(0x20);
        result.stayedAt.fill(0x40);
        if (stayed < std::min(refused, plan.size())) result.stayedWritable = static_cast<std::uint8_t>(1u << stayed);
        else if (stayed != plan.size()) continue;
        lumaset::describePatching(*build, plan, result, said);
        add();
      }
    }
  }
  lumaset::describeUnknownHost({nullptr, lumaset::HostMismatch::buildByteUnreadable}, said);
  add();
  for (const bool eventFailed : {true, false}) {
    lumaset::describeStartFailure(eventFailed, said);
    add();
  }
  lumaset::describeOutOfMemory(said);
  add();
  for (void (*describe)(lumaset::ReportText) :
       {&lumaset::describeStandbyFailure, &lumaset::describeEventsRefused, &lumaset::describeCommandLetGo}) {
    describe(said);
    add();
  }
  return texts;
}

struct Quote {
  std::string text;
  std::size_t line;
};

// The texts between pairs of double quotes, each as one line.
std::vector<Quote> quotesOf(const std::string& text) {
  std::vector<Quote> quotes;
  std::size_t line = 1, opened = 0, openedLine = 0;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '"') continue;
    if (open) quotes.push_back({oneLine(text.substr(opened, i - opened)), openedLine});
    open = !open;
    opened = i + 1;
    openedLine = line;
  }
  EXPECT_FALSE(open) << "a quote opened on line " << openedLine << " is never closed";
  return quotes;
}

// A quote is the system's when it stands in one of its texts, or, ending in "...", when what
// comes before stands in one.
bool isSystemText(const std::string& quote, const std::vector<std::string>& texts) {
  std::string part = quote;
  if (part.size() > 3 && part.compare(part.size() - 3, 3, "...") == 0) part = oneLine(part.substr(0, part.size() - 3));
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return !part.empty() && t.find(part) != std::string::npos; });
}

class UserDocument : public ::testing::TestWithParam<const char*> {};

TEST_P(UserDocument, QuotesOnlyWhatTheSystemShowsOrReports) {
  const std::string text = readDocument(GetParam());
  ASSERT_FALSE(text.empty()) << "cannot read " << GetParam();
  const std::vector<std::string> texts = systemTexts();
  for (const Quote& quote : quotesOf(text))
    EXPECT_TRUE(isSystemText(quote.text, texts)) << GetParam() << ":" << quote.line << ": \"" << quote.text << "\"";
}

TEST_P(UserDocument, NamesTheVersionInItsFirstLine) {
  const std::string text = readDocument(GetParam());
  const std::string title = std::string(GetParam()).substr(0, std::string(GetParam()).rfind('.'));
  EXPECT_EQ(text.substr(0, text.find('\n')), scenes::concat({"Lumaset " LUMASET_VERSION ": ", title}));
}

TEST_P(UserDocument, KeepsToPlainLinesOf78Columns) {
  std::istringstream in(readDocument(GetParam()));
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    EXPECT_LE(line.size(), 78u) << GetParam() << ":" << number;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        << GetParam() << ":" << number << " holds a character that is not plain ASCII";
  }
}

INSTANTIATE_TEST_SUITE_P(Docs, UserDocument, ::testing::Values("READ ME.txt", "GAME KEYS.txt"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param).find("READ") == 0 ? "ReadMe" : "GameKeys";
                         });

TEST(ReadMe, ListsTheNamedModelsInTheRingsOrder) {
  const std::string text = readDocument("READ ME.txt");
  const std::size_t from = text.find("The named models, by their place in the ring:");
  ASSERT_NE(from, std::string::npos);
  const std::size_t first = text.find("  1 BGA", from);
  std::istringstream list(text.substr(first, text.find("\n\n", first) - first));
  std::vector<std::string> listed;
  for (std::string place, name; list >> place >> name;) {
    EXPECT_EQ(place, std::to_string(listed.size() + 1)) << name;
    listed.push_back(name);
  }
  ASSERT_EQ(listed.size(), std::size(lumaset::specialModelNames));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const char* name = lumaset::specialModelNames[i];
    EXPECT_EQ(listed[i], name == nullptr ? "(below)" : name) << "place " << i + 1;
  }
}

TEST(ReadMe, GivesEachCarMenuItsSlotListAndModels) {
  const std::string text = readDocument("READ ME.txt");
  std::set<int> seen;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    int digit = 0, slot = 0, lowest = 0, highest = 0;
    char list = 0;
    if (std::sscanf(line.c_str(), " INSERT + %d car %d from list %c, models %d to %d", &digit, &slot, &list, &lowest,
                    &highest) != 5)
      continue;
    ASSERT_TRUE(digit >= 5 && digit <= 8) << line;
    const lumaset::CarMenu& menu = lumaset::carMenus[digit - 5];
    EXPECT_EQ(static_cast<std::size_t>(slot), menu.slot) << line;
    EXPECT_EQ(list, menu.list == lumaset::CarList::a ? 'A' : 'B') << line;
    EXPECT_EQ(lowest, menu.lowest) << line;
    EXPECT_EQ(highest, menu.highest) << line;
    seen.insert(digit);
  }
  EXPECT_EQ(seen, (std::set<int>{5, 6, 7, 8}));
}

// The READ ME's list of doors, made from the door table: for each, where its entrance spot is
// (the centre of a point's spot, or an area's two corners), the titles going in and out (the
// system's own in quotes, as shown) and the interior, door 3 instead the spot it takes the player
// up to; and on the next line its exit spots, those the player walks into to come out.
std::string point(const lumaset::Point& p) {
  return scenes::concat({"(", scenes::formatNumber(p.x), ", ", scenes::formatNumber(p.y), ", ",
                             scenes::formatNumber(p.z), ")"});
}

std::string titleAsListed(const char* key) {
  return key[0] == '!' ? scenes::concat({"\"", onScreen(lumaset::lookupCustomText(key)), "\""}) : key;
}

// Its columns: the door's number and entrance up to column 39, the title going in up to 59, the
// interior right-aligned in the next 8, then the title going out.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

bool sameSpot(const lumaset::door_table::Spot& a, const lumaset::door_table::Spot& b) {
  const auto same = [](const lumaset::Point& p, const lumaset::Point& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return a.test == b.test && same(a.a, b.a) && (a.test == lumaset::door_table::SpotTest::point || same(a.b, b.b));
}

std::string exitLine(const lumaset::door_table::Door& door) {
  using namespace lumaset::door_table;
  if (door.exitCount == 1 && sameSpot(door.exits[0], door.entrance)) return "        exit: the same spot";
  std::string line = "        exit";
  for (std::size_t e = 0; e < door.exitCount; ++e) {
    const Spot& spot = door.exits[e];
    line += std::string(e == 0 ? " " : " and ") + point(spot.a) + (spot.test == SpotTest::area ? " to " + point(spot.b) : "");
  }
  return line;
}

// The lines the READ ME must give for door d (from 1).
std::vector<std::string> doorLines(std::size_t d) {
  using namespace lumaset::door_table;
  const Door& door = doors[d - 1];
  const bool area = door.entrance.test == SpotTest::area;
  const std::string number = std::to_string(d);
  const std::string entrance =
      padded(std::string(6 - number.size(), ' ') + number + "  " + point(door.entrance.a) + (area ? " to" : ""), 39);
  const auto stepOf = [&](Op op) {
    return *std::find_if(door.entrySteps.begin(), door.entrySteps.end(), [op](const Step& s) { return s.op == op; });
  };
  if (door.entryTitle == nullptr)
    return {entrance + "no title, no interior: up to",
            std::string(39, ' ') + point(stepOf(Op::setPosition).at) + " and down", exitLine(door)};
  const std::string interior = std::to_string(stepOf(Op::selectArea).number[0]);
  std::vector<std::string> lines{entrance + padded(titleAsListed(door.entryTitle), 20) +
                                 std::string(8 - interior.size(), ' ') + interior + "  " +
                                 titleAsListed(door.exitTitle)};
  if (area) lines.push_back(scenes::concat({"        ", point(door.entrance.b)}));
  lines.push_back(exitLine(door));
  return lines;
}

TEST(ReadMe, ListsEveryDoorAsTheDoorTableHasIt) {
  std::string table = "  door  entrance at (x, y, z)          going in            interior  going out\n";
  for (std::size_t d = 1; d <= std::size(lumaset::door_table::doors); ++d)
    for (const std::string& line : doorLines(d)) table += line + "\n";
  EXPECT_NE(readDocument("READ ME.txt").find(table + "\n"), std::string::npos)
      << "the READ ME's section 15 must list the doors as the door table has them, as\n" << table;
}

// A count as the READ ME writes it: in words up to twelve, else in digits.
std::string countWords(std::size_t n) {
  constexpr const char* kWords[] = {"no", "one", "two", "three", "four", "five", "six",
                                    "seven", "eight", "nine", "ten", "eleven", "twelve"};
  return n < std::size(kWords) ? kWords[n] : std::to_string(n);
}

// A status text's word between its colour tokens, as the READ ME lists it: "cloudy".
std::string shownWord(const char* key, bool lowerCase) {
  const std::string text = records::toUtf8(lumaset::lookupCustomText(key));
  const std::size_t from = text.find("~b~") + 3;
  std::string word = text.substr(from, text.find("~h~", from) - from);
  if (lowerCase) std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

std::string listed(const std::vector<std::string>& items, const char* lastJoint) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? lastJoint : ", ") + items[i];
  return out;
}

// The counts, lists and ranges the READ ME states, each made from the table that holds it.
TEST(ReadMe, StatesTheCountsTheTablesHold) {
  std::size_t actors = 0;
  for (std::size_t g = 1; g <= lumaset::kGroupCount; ++g) actors += g;  // group g holds g actors
  std::vector<std::string> weathers;
  for (const lumaset::TextKey& text : lumaset::weatherTexts) weathers.push_back(shownWord(text.key, true));
  const std::vector<std::string> phrases{
      scenes::concat({"up to ", countWords(actors), " actors in ", countWords(lumaset::kGroupCount), " groups"}),
      scenes::concat({"the ", std::to_string(lumaset::kSpecialModelCount), " named models"}),
      scenes::concat({"the ", std::to_string(std::size(lumaset::door_table::doors)), " places you can walk into"}),
      scenes::concat({"There are ", countWords(lumaset::kCarSlotCount), " car slots"}),
      scenes::concat({"the next of ", countWords(weathers.size()), ": ", listed(weathers, ", "), ", and round to ",
                      weathers.front(), " again"}),
      scenes::concat({"The ", countWords(lumaset::kCarSpeedStepCount), " speed steps"}),
      scenes::concat({"from ", std::to_string(lumaset::kLowestPlayerLevel), " up to ",
                      std::to_string(lumaset::kHighestPlayerLevel)}),
      countWords(lumaset::kInteriorActorCount) + " actors stand",
      scenes::concat({"Each step has ", countWords(scenes::kDefaultStepTimeoutMs / 1000), " seconds"}),
  };
  const std::string text = oneLine(readDocument("READ ME.txt"));
  for (const std::string& phrase : phrases)
    EXPECT_NE(text.find(phrase), std::string::npos) << "the READ ME must say \"" << phrase << "\"";
}

// The pink arrow, where the READ ME's first session and its take send the player.
TEST(ReadMe, SaysWhereTheStageMarkerIs) {
  const std::string text = oneLine(readDocument("READ ME.txt"));
  const std::string at = scenes::concat({"x ", scenes::formatNumber(lumaset::kStageMarker.x), ", y ",
                                         scenes::formatNumber(lumaset::kStageMarker.y)});
  EXPECT_NE(text.find("pink arrow marks a spot at " + at), std::string::npos) << "the READ ME must say: " << at;
}

// ---- the first session ---------------------------------------------------------------------------

// It plays keys, and under Windows the system reads the real keyboard: natively only.
#if !defined(_WIN32)

class FirstSession : public ::testing::Test {
 protected:
  static constexpr std::int32_t kStageThread = 2;

  void SetUp() override {
    const scenes::ParsedScenario parsed = scenes::loadScenario(kDocs + "/first_session.scn");
    ASSERT_FALSE(parsed.error) << parsed.error->message();
    // As in a fresh process: the world setup and the intro are thread 1, the stage thread 2.
    lumaset::nextThreadId = 1;
    lumaset::markerWanted = 1;
    substitute::NativeSystem system;
    records::RunOutputs outputs;
    outputs.state = &state_;
    run_ = records::runScenario(parsed.scenario, system, outputs);
    ASSERT_FALSE(run_.failed) << run_.failure;
  }

  // The keys of the texts a thread showed, in order.
  std::vector<std::string> textsOf(std::int32_t thread) const {
    std::vector<std::string> keys;
    for (const records::TraceEntry& e : run_.entries)
      if (e.kind == records::TraceEntry::Kind::text && e.thread == thread) keys.push_back(e.text.key);
    return keys;
  }

  // The stage thread's lines, commands and texts, in the timeline's words.
  std::vector<std::string> stageLines() const {
    std::vector<std::string> lines;
    for (const records::TraceEntry& e : run_.entries)
      if (e.kind != records::TraceEntry::Kind::event && e.thread == kStageThread)
        lines.push_back(records::describeEntry(e));
    return lines;
  }

  // Where each of the lines beginning with the given words stands, in this order, among the stage
  // thread's lines; nothing when one is missing.
  std::optional<std::string> missingInOrder(const std::vector<std::string>& starts) const {
    const std::vector<std::string> lines = stageLines();
    auto at = lines.begin();
    for (const std::string& start : starts) {
      at = std::find_if(at, lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
      if (at == lines.end()) return start;
      ++at;
    }
    return std::nullopt;
  }

  // The stage thread's last line beginning with `command` before its first beginning with `shown`.
  std::string lastBefore(const std::string& shown, const std::string& command) const {
    const std::vector<std::string> lines = stageLines();
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(shown, 0) == 0; });
    if (at == lines.end()) return "";
    while (at != lines.begin())
      if ((--at)->rfind(command, 0) == 0) return *at;
    return "";
  }

  // The handle a creation gave, as the timeline names it: its last argument.
  static std::string handleOf(const std::string& creation) {
    const std::size_t close = creation.find(')');
    const std::size_t comma = creation.rfind(", ", close);
    return comma == std::string::npos ? "" : creation.substr(comma + 2, close - comma - 2);
  }

  std::ostringstream state_;
  records::RunResult run_;
};

// The session is no fault: the stage's deletes of what is already gone are notes, and the one
// press it warns of is step 1's, made while keys do nothing.
TEST_F(FirstSession, EndsWithNoWarning) {
  EXPECT_EQ(run_.warningCount, 0u);
  for (const substitute::Warning& warning : run_.warnings) ADD_FAILURE() << warning.message;
  EXPECT_EQ(run_.missedPresses, (std::vector<std::string>{
                                    kDocs + "/first_session.scn:14: INSERT T was held 600 ms but never read down together"}));
}

// Steps 1 to 4: the welcome, the arrow, the stage's title, the skipped tutorial, its closing text;
// keys pressed during the welcome do nothing.
TEST_F(FirstSession, WelcomesSkipsTheTutorialAndOpensTheStage) {
  EXPECT_EQ(textsOf(1), (std::vector<std::string>{"!WELC_0", "!WELC_1", "!WELC_2"}));
  const std::vector<std::string> stage = textsOf(kStageThread);
  ASSERT_GE(stage.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(stage.begin(), stage.begin() + 3),
            (std::vector<std::string>{"!TITLE", "!WELC_3", "!SENTI"}));
}

// Steps 5 to 12, each with the text the READ ME says it shows, and nothing else shown.
TEST_F(FirstSession, ShowsWhatEachStepOfTheReadMeSays) {
  EXPECT_EQ(textsOf(kStageThread),
            (std::vector<std::string>{"!TITLE", "!WELC_3", "!SENTI", "!GMTXON", "!GP1PD1", "!CR1CRE", "!C1SPD1",
                                      "!C1SPD2", "!C1BVR1", "!AUNTI", "HAITI"}));
}

// What the steps do: model 3 for group 1's actor, model 131 for car 1, the first two speed steps
// for that car, an action of LEFT SHIFT + Q for that actor, the actor sent into that car and the
// car set to follow the roads, door 22's interior and the outdoors again, and in the end no actor
// and none of the cars chosen.
TEST_F(FirstSession, DoesWhatEachStepOfTheReadMeSays) {
  const std::string actor = lastBefore("SCREEN message: *Group 1, Ped 1* created!", "createActor(");
  const std::string car = lastBefore("SCREEN message: *Car 1* created!", "createCar(");
  EXPECT_EQ(actor.rfind("createActor(4, 3, ", 0), 0u) << actor;
  EXPECT_EQ(car.rfind("createCar(131, ", 0), 0u) << car;
  EXPECT_EQ(missingInOrder({"SCREEN message: *Car 1* created!",
                            scenes::concat({"setSpeed(", handleOf(car), ", 5)"}),
                            scenes::concat({"setSpeed(", handleOf(car), ", 10)"}),
                            scenes::concat({"performAction(", handleOf(actor), ", 19, 2000)"}),
                            scenes::concat({"orderCar01D5(", handleOf(actor), ", ", handleOf(car), ")"}),
                            scenes::concat({"setBehaviour(", handleOf(car), ", 1)"}), "selectArea(12)",
                            "selectArea(0)"}),
            std::nullopt);
  const std::string state = state_.str();
  EXPECT_NE(state.find("\"actors\": []"), std::string::npos) << state;
  const std::string cars = state.substr(state.find("\"cars\""), state.find("\"markers\"") - state.find("\"cars\""));
  const std::string field = "\"model\": ";
  std::vector<std::string> models;
  for (std::size_t at = cars.find(field); at != std::string::npos; at = cars.find(field, at + 1))
    models.push_back(cars.substr(at + field.size(), cars.find(',', at) - at - field.size()));
  // The welcome's car and the stage's start car stay.
  EXPECT_EQ(models, (std::vector<std::string>{"191", "190"}));
}

// ---- how often a held chord acts again -------------------------------------------------------

// The range GAME KEYS gives from its times of each chord, "about every 0.25 to 1.57 seconds at 60
// frames a second, every 0.27 to 1.93 at 30" (its check against keyref keeps it computed): the
// READ ME says the same wherever it says how often a held chord acts again.
TEST(HeldChords, TheReadMeSaysHowOftenTheyActAgainAsGameKeysDoes) {
  const std::string opening = "about every ", closing = " at 30";
  auto ranges = [&](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1))
      found.push_back(text.substr(at, text.find(closing, at) + closing.size() - at));
    return found;
  };
  const std::vector<std::string> keys = ranges(oneLine(readDocument("GAME KEYS.txt")));
  ASSERT_EQ(keys.size(), 1u) << "GAME KEYS says once how often a held chord acts again";
  const std::vector<std::string> readMe = ranges(oneLine(readDocument("READ ME.txt")));
  EXPECT_FALSE(readMe.empty()) << "the READ ME must say how often a held chord acts again: \"" << keys[0] << "\"";
  for (const std::string& said : readMe) EXPECT_EQ(said, keys[0]);
}

// ---- the examples, run as printed -------------------------------------------------------------

struct Example {
  std::string document;
  std::size_t line;     // its first
  std::string text;     // its lines, as a scene file holds them
  std::string savedAs;  // the file name the text before it gives it ("saved as first.scn"), if any
};

// A scene begins with a setting, a timed line or a take's chord or tap (a table of doors, which
// begins with the word "door", does not).
bool beginsAScene(const std::string& line) {
  std::istringstream words(line);
  std::string first, second;
  words >> first >> second;
  const bool number = !second.empty() && std::all_of(second.begin(), second.end(), [](unsigned char c) { return std::isdigit(c); });
  return (first == "at" && number) || first == "set" || first == "chord" || first == "tap";
}

// The READ ME's examples: each paragraph of lines indented by two spaces whose first line begins
// a scene; the paragraph before may name the file it is saved as ("saved as first.scn").
std::vector<Example> readMeExamples(const std::string& text) {
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::string paragraph, previous;
  std::size_t number = 0;
  Example* open = nullptr;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const bool indented = line.rfind("  ", 0) == 0;
    if (open != nullptr && indented) {
      open->text += line.substr(2) + "\n";
      continue;
    }
    open = nullptr;
    if (paragraph.empty() && indented && line[2] != ' ' && beginsAScene(line.substr(2))) {
      const std::size_t saved = previous.find("saved as ");
      std::string name;
      if (saved != std::string::npos) {
        std::istringstream rest(previous.substr(saved + 9));
        rest >> name;
        while (!name.empty() && (name.back() == ',' || name.back() == '.')) name.pop_back();
      }
      examples.push_back({"READ ME.txt", number, line.substr(2) + "\n", name});
      open = &examples.back();
      continue;
    }
    if (line.empty() && !paragraph.empty()) previous = paragraph;
    paragraph = line.empty() ? "" : paragraph + " " + line;
  }
  return examples;
}

// The README's examples: each fenced block whose first line is a scene's instruction.
std::vector<Example> readmeExamples(const std::string& text) {
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::size_t number = 0;
  bool inBlock = false;
  Example* open = nullptr;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      open = nullptr;
      continue;
    }
    if (!inBlock) continue;
    if (open == nullptr && beginsAScene(line)) {
      examples.push_back({"README.md", number, "", ""});
      open = &examples.back();
    }
    if (open != nullptr) open->text += line + "\n";
  }
  return examples;
}

// A fragment without its 'run' runs ten seconds past its last event.
std::string runnable(const std::string& text) {
  std::istringstream lines(text);
  std::uint32_t last = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "run") return text;
    std::uint32_t at = 0;
    if (word == "at" && words >> at) last = std::max(last, at);
  }
  return text + "run " + std::to_string(last + 10000) + "\n";
}

void expectRunsAsPrinted(const Example& example) {
  const std::string where = scenes::concat({example.document, ":", std::to_string(example.line)});
  const scenes::ParsedScenario parsed = scenes::parseScenario(runnable(example.text), where);
  ASSERT_FALSE(parsed.error) << where << ": the example does not read as a scene:\n"
                             << parsed.error->message() << "\n" << example.text;
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  records::RunOutputs outputs;
  outputs.keepEntries = false;
  const records::RunResult run = records::runScenario(parsed.scenario, system, outputs);
  EXPECT_FALSE(run.failed) << where << ": " << run.failure;
  if (run.hadTake) {
    EXPECT_TRUE(run.takeFinished) << where << ": the take stopped: " << run.takeFailure;
  }
}

TEST(Examples, EveryTakeAndSceneOfTheReadMeRunsAsPrinted) {
  const std::vector<Example> examples = readMeExamples(readDocument("READ ME.txt"));
  ASSERT_GE(examples.size(), 2u) << "the READ ME's examples are not found any more";
  for (const Example& example : examples) expectRunsAsPrinted(example);
}

// Each command the READ ME gives plays a take it shows, by the name it is saved as, or the first
// session the ZIP carries beside it (docs/, the bundle's user documents).
TEST(Examples, EveryCommandOfTheReadMePlaysAnExampleItShows) {
  const std::string text = readDocument("READ ME.txt");
  std::set<std::string> saved{"first_session.scn"};
  ASSERT_FALSE(readDocument("first_session.scn").empty());
  for (const Example& example : readMeExamples(text))
    if (!example.savedAs.empty()) saved.insert(example.savedAs);
  std::istringstream lines(text);
  std::size_t number = 0, commands = 0;
  bool paragraphStart = true;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const bool first = paragraphStart;
    paragraphStart = line.empty();
    // A command stands alone, at the start of its paragraph: the program and the file.
    std::istringstream words(line);
    std::string program, file, more;
    if (!first || line.rfind("  lumaset-", 0) != 0 || !(words >> program >> file) || (words >> more)) continue;
    ++commands;
    EXPECT_TRUE(saved.count(file)) << "READ ME.txt:" << number << ": " << program << " plays " << file
                                   << ", which no example of the READ ME is saved as";
  }
  EXPECT_GE(commands, 2u);
}

TEST(Examples, EveryScenarioOfTheReadmeRunsAsPrinted) {
  std::ifstream in(std::string(LUMASET_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<Example> examples = readmeExamples(text.str());
  ASSERT_GE(examples.size(), 2u) << "the README's examples are not found any more";
  for (const Example& example : examples) expectRunsAsPrinted(example);
}

#endif

}  // namespace
