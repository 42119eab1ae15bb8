// Scenarios: the parser, the runner's timing of events, and the records a run leaves. The runner
// is driven by a stand-in system that starts no threads and issues fixed commands, so every run
// of it is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bridge/wire_format.h"
#include "records/record.h"
#include "scenes/command_line.h"

using namespace substitute;
using namespace records;

namespace {

// --- the parser -------------------------------------------------------------------------------

const char* kindName(EventKind kind) {
  // Names the event as it was stored, not as it was written: a "press" line has no kind of its own
  // here and comes out as a "down" and a later "up".
  switch (kind) {
    case EventKind::keysDown: return "down";
    case EventKind::keysUp: return "up";
    case EventKind::movePlayer: return "player";
    case EventKind::reset: return "reset";
    case EventKind::shutdown: return "shutdown";
  }
  // Reached only by a value outside the five cases; it keeps such a value visible in a failed
  // comparison.
  return "?";
}

// "frameMs/modelLoadFrames | T kind KEY=code... (line); ... | run T"
std::string summary(const Scenario& scenario) {
  // Flattens a whole scenario into one string, so a case compares settings, order, times, keys,
  // line numbers and end in a single check. With no events the loop adds nothing and the two bars
  // stand side by side: "20/3 | | run 100".
  std::ostringstream out;
  out << scenario.options.frameMs << '/' << scenario.options.modelLoadFrames << " |";
  for (const ScenarioEvent& event : scenario.events) {
    out << ' ' << event.timeMs << ' ' << kindName(event.kind);
    // keyNames runs parallel to keys: entry i of one names entry i of the other, so keyNames must
    // be at least as long as keys. Both are printed because two names may share a code, as PAGEUP
    // and PRIOR both give 33.
    for (std::size_t i = 0; i < event.keys.size(); ++i) out << ' ' << event.keyNames[i] << '=' << event.keys[i];
    // Only a player event has a position worth comparing. The number is written anew from its
    // value, not copied from the scene: "1e1" comes out as 10 and ".5" as 0.5.
    if (event.kind == EventKind::movePlayer)
      out << ' ' << formatNumber(event.position.x) << ',' << formatNumber(event.position.y) << ','
          << formatNumber(event.position.z);
    out << " (" << event.line << ");";
  }
  out << " | run " << scenario.endMs;
  return out.str();
}

// A text and the string it must lead to. What the string holds depends on the test: a summary
// here, a fault message or a key hint in the tests below.
struct GoodCase {
  const char* text;
  const char* expected;
};

TEST(ScenarioParser, ReadsEveryInstruction) {
  const GoodCase cases[] = {
      {"run 100", "20/3 | | run 100"},
      {"set frame-ms 7\nset model-load-frames 0\nrun 5", "7/0 | | run 5"},
      {"  # comment\n\n\tat 5 down space   # trailing\nrun 10", "20/3 | 5 down SPACE=32 (3); | run 10"},
      {"at 5 down A\r\nrun 10\r\n", "20/3 | 5 down A=65 (1); | run 10"},
      // A byte-order mark, as some editors write, is no part of the first line.
      {"\xEF\xBB\xBF" "at 5 down A\nrun 10", "20/3 | 5 down A=65 (1); | run 10"},
      // A press releases at T + MS; equal times keep the order of their lines.
      {"at 10 press LSHIFT a for 50\nat 60 up TAB\nrun 100",
       "20/3 | 10 down LSHIFT=160 A=65 (1); 60 up LSHIFT=160 A=65 (1); 60 up TAB=9 (2); | run 100"},
      // A release later than the next lines goes where its time puts it.
      {"at 10 press SPACE for 100\nat 20 down 0\nrun 200",
       "20/3 | 10 down SPACE=32 (1); 20 down 0=48 (2); 110 up SPACE=32 (1); | run 200"},
      {"at 0 down PAGEUP pagedown BACKSPACE PRIOR NEXT BACK\nrun 1",
       "20/3 | 0 down PAGEUP=33 PAGEDOWN=34 BACKSPACE=8 PRIOR=33 NEXT=34 BACK=8 (1); | run 1"},
      {"at 0 down F4 F12 OEM_COMMA OEM_PERIOD RMENU LCONTROL INSERT DELETE HOME END\nrun 1",
       "20/3 | 0 down F4=115 F12=123 OEM_COMMA=188 OEM_PERIOD=190 RMENU=165 LCONTROL=162 INSERT=45 DELETE=46 "
       "HOME=36 END=35 (1); | run 1"},
      {"at 0 player -14.381 884.12 1e1\nat 0 reset\nat 3 shutdown\nrun 3",
       "20/3 | 0 player -14.381,884.12,10 (1); 0 reset (2); 3 shutdown (3); | run 3"},
      {"at 0 player .5 5. -1.5e-1\nrun 3", "20/3 | 0 player 0.5,5,-0.15 (1); | run 3"},
  };
  for (const GoodCase& c : cases) {
    const ParsedScenario parsed = parseScenario(c.text, "t.scn");
    // The test must stop here on a fault, as a scenario that did not parse has no summary to
    // compare. The streamed message is evaluated only when the assertion fails, so error is
    // dereferenced only when it is set.
    ASSERT_FALSE(parsed.error) << c.text << "\n" << parsed.error->message();
    EXPECT_EQ(summary(parsed.scenario), c.expected) << c.text;
  }
}

TEST(ScenarioParser, NamesTheFileTheLineAndTheReasonOfTheFirstFault) {
  const GoodCase cases[] = {
      {"jump 10\nrun 20", "t.scn:1: unknown instruction 'jump'"},
      {"at 10 down A\nat 10 down SHIFT\nrun 20",
       "t.scn:2: unknown key name 'SHIFT': the stage reads the left and the right key apart, so name LSHIFT or RSHIFT"},
      {"at 10 down\nrun 20", "t.scn:1: no key named"},
      {"at 10 jump\nrun 20", "t.scn:1: unknown event 'jump' (did you mean up?)"},
      // Mistyped instructions, events and settings get the nearest names, as mistyped keys do.
      {"at 10 presss A for 5\nrun 20", "t.scn:1: unknown event 'presss' (did you mean press?)"},
      {"at 10 Reset\nrun 20", "t.scn:1: unknown event 'Reset' (did you mean reset?)"},
      {"at 10 shut\nrun 20", "t.scn:1: unknown event 'shut'"},
      {"runn 20", "t.scn:1: unknown instruction 'runn' (did you mean run?)"},
      {"set frame-m 5\nrun 20", "t.scn:1: unknown setting 'frame-m' (did you mean frame-ms?)"},
      {"at 20 down A\nat 10 up A\nrun 30", "t.scn:2: time 10 is before the time before it, 20"},
      {"at 20 down A\n\nrun 10", "t.scn:3: time 10 is before the time before it, 20"},
      {"at 10 down A\n# no end\n", "t.scn:1: no 'run' instruction at the end"},
      {"", "t.scn:1: no 'run' instruction at the end"},
      {"run 10\nat 20 down A", "t.scn:2: nothing may follow 'run'"},
      {"run 10 20", "t.scn:1: 'run' takes one time"},
      {"at 10 down A\nset frame-ms 10\nrun 20", "t.scn:2: 'set' must come before the first 'at'"},
      {"set frame-ms 0\nrun 5", "t.scn:1: frame-ms must be at least 1"},
      {"set speed 3\nrun 5", "t.scn:1: unknown setting 'speed'"},
      {"set frame-ms fast\nrun 5", "t.scn:1: 'fast' is not a whole number"},
      {"at 1x down A\nrun 5", "t.scn:1: '1x' is not a time in ms"},
      {"at -5 down A\nrun 5", "t.scn:1: '-5' is not a time in ms"},
      {"at 10 press A 50\nrun 100", "t.scn:1: 'press' takes keys, 'for' and a duration in ms"},
      {"at 10 press A for 0.5\nrun 100", "t.scn:1: '0.5' is not a duration in ms"},
      {"at 4294967295 press A for 1\nrun 4294967295", "t.scn:1: the press ends beyond the last possible time"},
      {"at 10 player 1 2\nrun 20", "t.scn:1: 'player' takes three coordinates"},
      {"at 10 player 1 nan 3\nrun 20", "t.scn:1: 'nan' is not a coordinate"},
      {"at 10 player 1 inf 3\nrun 20", "t.scn:1: 'inf' is not a coordinate"},
      {"at 10 player +1 2 3\nrun 20", "t.scn:1: '+1' is not a coordinate"},
      {"at 10 player 0x10 2 3\nrun 20", "t.scn:1: '0x10' is not a coordinate"},
      {"at 10 player 1e40 2 3\nrun 20", "t.scn:1: '1e40' is not a coordinate"},
      {"at 10 player 1-2 2 3\nrun 20", "t.scn:1: '1-2' is not a coordinate"},
      {"at 10 player 1e 2 3\nrun 20", "t.scn:1: '1e' is not a coordinate"},
      {"at 10 reset now\nrun 20", "t.scn:1: 'reset' takes nothing more"},
  };
  for (const GoodCase& c : cases) {
    const ParsedScenario parsed = parseScenario(c.text, "t.scn");
    // Has to be an ASSERT, since the next line dereferences error.
    ASSERT_TRUE(parsed.error) << c.text;
    EXPECT_EQ(parsed.error->message(), c.expected) << c.text;
  }
}

TEST(ScenarioParser, ReportsEveryFaultUpToTheLimit) {
  const ParsedScenario parsed = parseScenario("jump\nat 10 down A\nat 5 up A Q1\nrun 20\nrun 30", "t.scn");
  std::vector<std::string> messages;
  for (const ScenarioError& error : parsed.errors) messages.push_back(error.message());
  EXPECT_EQ(messages, (std::vector<std::string>{"t.scn:1: unknown instruction 'jump'",
                                                "t.scn:3: time 5 is before the time before it, 10",
                                                "t.scn:5: nothing may follow 'run'"}));
  ASSERT_TRUE(parsed.error);
  // error is the first entry of errors, so a caller who wants one message and a caller who wants
  // them all agree on where the faults begin.
  EXPECT_EQ(parsed.error->message(), messages[0]);
  std::string many;
  // Thirty faulty lines, ten more than the limit of 20, so that the list has to be cut.
  for (int i = 0; i < 30; ++i) many += "jump\n";
  const ParsedScenario flooded = parseScenario(many + "run 10", "t.scn");
  // The list holds the 20 faults and one closing entry, 21 in all. That closing entry names the
  // file but no line, since it belongs to none.
  ASSERT_EQ(flooded.errors.size(), kMostErrors + 1);
  EXPECT_EQ(flooded.errors.back().message(), "t.scn: more faults follow; the first 20 are shown");
}

TEST(ScenarioParser, QuotesABadTokenWithItsControlCharactersEscapedAndCutShort) {
  // Bytes outside plain ASCII are escaped one by one, so the two bytes of an accented letter
  // become \xC3\xA9. The last token has 52 letters; 40 are quoted (the alphabet and 14 more, up to
  // n), and the dots stand behind the closing quote so they can't be taken for part of the token.
  const GoodCase cases[] = {
      {"\x1b[2Jjump\nrun 1", "t.scn:1: unknown instruction '\\x1B[2Jjump'"},
      {"at 1 down A\x07\nrun 1", "t.scn:1: unknown key name 'A\\x07' (did you mean A or TAB?)"},
      {"caf\xC3\xA9\nrun 1", "t.scn:1: unknown instruction 'caf\\xC3\\xA9'"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\nrun 1",
       "t.scn:1: unknown instruction 'abcdefghijklmnopqrstuvwxyzabcdefghijklmn'..."},
  };
  // Every text in this table must hold a fault, because the message is read from error with no
  // check before it.
  for (const GoodCase& c : cases) EXPECT_EQ(parseScenario(c.text, "t.scn").error->message(), c.expected) << c.text;
}

// Virtual time is 32 bits of milliseconds: a run whose last frame would start beyond it would
// wrap and never end.
TEST(ScenarioParser, RefusesARunWhoseLastFrameWouldStartBeyondTheLastVirtualTime) {
  // 4294967280 is a multiple of 20, so the last frame starts at 4294967260 and ends on the run's
  // end, still below 4294967295.
  EXPECT_FALSE(parseScenario("run 4294967280", "t.scn").error);  // 20 ms frames end right there
  // One millisecond more needs another frame, from 4294967280 to 4294967300, which is past the
  // last 32-bit value. The limit therefore depends on the frame length and not on the time of
  // 'run' alone.
  EXPECT_EQ(parseScenario("run 4294967281", "t.scn").error->message(),
            "t.scn:1: a run to 4294967281 in frames of 20 ms would end past the last virtual time, 4294967295 ms");
  // With frames of 1000000 ms the last one would start at 4294000000 and end at 4295000000, out of
  // range, although the time of 'run' itself still fits.
  EXPECT_TRUE(parseScenario("set frame-ms 1000000\nrun 4294967295", "t.scn").error);
  // A multiple of the frame length again: the last frame starts at 4293000000 and ends exactly at
  // 4294000000.
  EXPECT_FALSE(parseScenario("set frame-ms 1000000\nrun 4294000000", "t.scn").error);
}

TEST(ScenarioParser, AnUnknownKeyNameGetsTheNearestNames) {
  // Each hint is the tail of an "unknown key name" message, hence the leading blank or colon.
  // Names that leave the side open, such as ctrl or Alt, get both sides named, in whatever case
  // they are written. Where no name is near, as for ESCAPE, the hint points to --help instead.
  const GoodCase cases[] = {
      {"SPCE", " (did you mean SPACE?)"},
      {"ctrl", ": the stage reads the left and the right key apart, so name LCONTROL or RCONTROL"},
      {"CONTROL", ": the stage reads the left and the right key apart, so name LCONTROL or RCONTROL"},
      {"Alt", ": the stage reads the left and the right key apart, so name LMENU or RMENU"},
      {"MENU", ": the stage reads the left and the right key apart, so name LMENU or RMENU"},
      {"PAGEUPP", " (did you mean PAGEUP or PAGE UP?)"},
      {"LEFT CTL", " (did you mean LEFT CTRL?)"},
      {"F13", " (did you mean F10, F11 or F12?)"},
      {"ESCAPE", " (see --help for the key names)"},
  };
  for (const GoodCase& c : cases) EXPECT_EQ(unknownKeyHint(c.text), c.expected) << c.text;
}

// --- the tools' command lines -----------------------------------------------------------------

TEST(ToolOptions, AWholeNumberIsDecimalDigitsWithinItsRangeAndNothingElse) {
  // An empty optional stands for a refused text, so a refusal can't be confused with a number such
  // as 0.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  };
  // The long numbers catch a parser that wraps: 4294967297 is 2^32 + 1 and 18446744073709551617 is
  // 2^64 + 1. Cut to 32 or 64 bits, each would become 1, which lies within the range.
  const Case cases[] = {
      {"1", 1},           {"1000", 1000},      {"007", 7},          {"0", std::nullopt}, {"1001", std::nullopt},
      {"3x", std::nullopt}, {"1e3", std::nullopt}, {"+3", std::nullopt}, {"-3", std::nullopt}, {" 3", std::nullopt},
      {"3 ", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt},  {"4294967297", std::nullopt},
      {"18446744073709551617", std::nullopt},
  };
  // Both ends of the range belong to it: 1 and 1000 are taken, 0 and 1001 refused. Leading zeros
  // do no harm, so "007" is 7.
  for (const Case& c : cases) EXPECT_EQ(parseWholeNumber(c.text, 1, 1000), c.expected) << c.text;
}

TEST(ToolOptions, ATimeIsMillisecondsOrMinutesAndSecondsAsTheTimelineWritesThem) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  // 01:05.120 is 60000 + 5000 + 120 = 65120. Minutes may go beyond 59, seconds need two digits
  // below 60, and a fraction needs exactly three digits. The upper limit holds for the sum: 71582
  // minutes are 4294920000 ms, and 47.295 s more give 4294967295, the largest 32-bit value; one
  // millisecond more is refused.
  const Case cases[] = {
      {"0", 0u},
      {"65120", 65120u},
      {"01:05.120", 65120u},
      {"1:05", 65000u},
      {"120:00.000", 7200000u},
      {"4294967295", 4294967295u},
      {"71582:47.295", 4294967295u},
      {"71582:47.296", std::nullopt},
      {"4294967296", std::nullopt},
      {"1:5", std::nullopt},
      {"1:60", std::nullopt},
      {"1:05.12", std::nullopt},
      {"1:05.", std::nullopt},
      {":05", std::nullopt},
      {"1:05:00", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseTime(c.text), c.expected) << c.text;
}

// --- a stand-in system ------------------------------------------------------------------------

constexpr int kSpace = 0x20;
// Instruction fields are 32 bits wide, so commands are read from a static buffer near the base.
std::array<std::uint8_t, lumaset::kCommandBufferSize> commandBuffer;

using Bytes = std::vector<std::uint8_t>;

// Appends the lowest byte first, whatever the byte order of the machine: 1000 is 0x3E8 and becomes
// E8 03 00 00, as the expected hex in the trace test shows.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Starts a command with its opcode, low byte first: 0x00BC gives BC 00. The operands are then
// appended in the order the command reads them.
Bytes op(std::uint16_t opcode) { return {static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(opcode >> 8)}; }
Bytes& name(Bytes& out, const char* text) {
  // Takes up exactly eight bytes. The pointer stops at the terminator, so a short name is filled
  // with zeros ("!HI" gives 21 48 49 and five zeros), while a longer one is cut to its first eight
  // characters with no terminator.
  for (std::size_t i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(*text != '\0' ? *text++ : 0));
  return out;
}
// Appends the byte 01 and the value in four bytes. It changes out and returns it so that calls can
// be nested; the innermost call runs first, so in integer(integer(name(m, "!HI"), 1000), 1) the
// order of operands is the name, 1000, 1.
Bytes& integer(Bytes& out, std::int32_t value) {
  out.push_back(0x01);
  put32(out, static_cast<std::uint32_t>(value));
  return out;
}

// A twin with thread id 7 that issues the same commands on every step and logs what it sees;
// or, with newThreadEachStep, a twin whose next step belongs to a thread of the next id.
class StandInSystem final : public SystemHooks {
 public:
  // The commands of one step, issued in this order. Left empty, the step only writes its log line.
  // Each must fit into commandBuffer, as stepScript copies it there without a check of its length.
  std::vector<Bytes> program;
  // One entry for each step, shutdown and fresh start, in the order the runner calls them; the
  // tests read the timing of events from it.
  std::vector<std::string> log;
  bool newThreadEachStep = false;

  // The host is borrowed, not owned. stepScript uses the pointer without a check, so it may run
  // only between attach and detach.
  void attach(SubstituteHost& host) override { host_ = &host; }
  void detach() override { host_ = nullptr; }
  std::uintptr_t scriptSpaceBase() const override {
    // The base is chosen so that base + 0x80000000 is the first byte of commandBuffer. The
    // arithmetic is unsigned, so it comes out right even if the buffer lies below 0x80000000 and
    // the subtraction wraps.
    return reinterpret_cast<std::uintptr_t>(commandBuffer.data()) - std::uintptr_t{0x80000000u};
  }
  void stepScript(HostScript* record) override {
    // The line is built before any command is issued, so it shows the time, key and position the
    // step found on entry, after the runner applied the events due.
    std::string line = "step " + std::to_string(host_->now());
    if (host_->keyState(kSpace) != 0) line += " SPACE";
    const Vec3 at = host_->world().player().position;
    // The position is left out at the origin, which keeps the expected logs short and makes a
    // world begun anew show as a plain "step 100".
    if (at.x != 0 || at.y != 0 || at.z != 0)
      line += " at " + formatNumber(at.x) + "," + formatNumber(at.y) + "," + formatNumber(at.z);
    log.push_back(line);
    for (const Bytes& command : program) {
      std::copy(command.begin(), command.end(), commandBuffer.begin());
      // Each command is copied to the start of the buffer, so the field has to point there again
      // before each call: 0x80000000 on top of scriptSpaceBase().
      lumaset::setInstructionField(record, 0x80000000u);
      host_->processCommand(record);
    }
    // The same field that held the command's offset must hold a thread id when the step ends. With
    // newThreadEachStep the ids left behind are 7, 8, 9 and so on, and the next step begins on the
    // one left here.
    lumaset::setInstructionField(record, newThreadEachStep ? nextId_++ : 7);
  }
  void scriptsShutdown() override { log.push_back("shutdown"); }
  void scriptsFreshStart() override { log.push_back("fresh start"); }
  // Gives a text only for keys that begin with '!'. For others, such as "NUMBER", it returns null,
  // and the runs below then show "~1~", which does not come from here.
  const char16_t* customText(const char* key) override { return key[0] == '!' ? u"Press ~r~SPACE~h~ now" : nullptr; }

 private:
  SubstituteHost* host_ = nullptr;
  // Starts at 7, the fixed id, so both modes begin with the same thread.
  std::uint32_t nextId_ = 7;
};

Scenario parsed(const char* text) {
  ParsedScenario result = parseScenario(text, "t.scn");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
  // function that returns one.
  EXPECT_FALSE(result.error) << result.error->message();
  return result.scenario;
}

// --- the runner -------------------------------------------------------------------------------

// A fresh start begins a new world, as a new game does: the player walked before it is not there.
TEST(ScenarioRunner, AppliesAnEventBeforeTheFirstFrameThatStartsAtOrAfterItsTime) {
  StandInSystem system;
  runScenario(parsed("at 30 down SPACE\n"
                     "at 60 up SPACE\n"
                     "at 60 player 1 2 3\n"
                     "at 81 reset\n"
                     "at 100 shutdown\n"
                     "run 120"),
              system, {});
  // Frames start at 0, 20, up to 100. The key pressed at 30 is first seen at 40; the events of 60
  // are seen by the frame of 60 itself. Both the reset of 81 and the shutdown of 100 fall before
  // the frame of 100, in that order. A shutdown event does not end the run: the step of 100 still
  // follows, and the last "shutdown" is the run's own end.
  EXPECT_EQ(system.log, (std::vector<std::string>{"fresh start", "step 0", "step 20", "step 40 SPACE",
                                                  "step 60 at 1,2,3", "step 80 at 1,2,3", "fresh start", "shutdown",
                                                  "step 100", "shutdown"}));
}

TEST(ScenarioRunner, FrameLengthComesFromTheScenario) {
  StandInSystem system;
  const RunResult result = runScenario(parsed("set frame-ms 50\nat 10 down SPACE\nrun 120"), system, {});
  EXPECT_EQ(system.log, (std::vector<std::string>{"fresh start", "step 0", "step 50 SPACE", "step 100 SPACE", "shutdown"}));
  // Frames are not cut short: the one that starts at 100 lasts to 150, so the run ends there and
  // not at the 120 of the scene.
  EXPECT_EQ(result.endMs, 150u);
}

TEST(ScenarioRunner, MalformedCommandStopsTheRunAndNoLaterEventIsApplied) {
  StandInSystem system;
  system.program.push_back(op(0xFFFF));
  std::ostringstream trace;
  // The command fails in the very first step, at time 0, while the event is due at 100. Its
  // absence from the trace below thus shows that the rest of the scene was dropped.
  const RunResult result = runScenario(parsed("at 100 down SPACE\nrun 200"), system, {&trace, nullptr, {}});
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.failure, "opcode 0xFFFF at offset 0: unknown opcode");
  // The system is shut down after a failure as well, so it gets its closing call however the run
  // ends.
  EXPECT_EQ(system.log.size(), 3u);  // fresh start, the one step, shutdown
  EXPECT_EQ(trace.str().find("down SPACE"), std::string::npos);
  // The failure is recorded as the last entry too, so a timeline written from the entries ends
  // with the reason.
  EXPECT_EQ(result.entries.back().what, "failed: opcode 0xFFFF at offset 0: unknown opcode");
}

// --- a scene read as it plays ------------------------------------------------------------------

std::string writeScene(const char* name, std::string_view text) {
  const std::string path = testing::TempDir() + name;
  // Binary mode keeps "\r\n" and the byte-order mark as given. The stream is a temporary that
  // closes at the end of this statement, so the file is complete when the path is returned. A file
  // of the same name is overwritten.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Every event the stream gives, as a scenario with the stream's settings and end.
Scenario played(StreamedScenario& streamed) {
  // The first pass over the scene leaves the settings and the end here; the events have to be
  // drawn from the stream and are added to this copy.
  Scenario scenario = streamed.parsed.scenario;
  EXPECT_TRUE(scenario.events.empty()) << "the check kept the scene's events";
  while (const ScenarioEvent* event = streamed.events->next()) scenario.events.push_back(*event);
  // The loop ends when no event is given, which alone does not say whether the scene was finished;
  // an empty failure does.
  EXPECT_EQ(streamed.events->failure(), "");
  return scenario;
}

// Presses end after later lines, at the same time as other events and after the last line; the
// stream gives them in the same order as the scene parsed whole.
TEST(ScenarioStream, GivesTheEventsInTheOrderOfTheSceneParsedWhole) {
  // The releases are placed to collide. In the third scene A ends at 500 with three later lines, B
  // and LSHIFT at 150 with "down C", D goes down and up at 150, and E ends at 1200, after the last
  // event line. In the last scene 1 + 100, 2 + 99 and 3 + 98 all fall on 101, where D goes down.
  const char* scenes[] = {
      "run 100",
      "set frame-ms 7\nat 5 down A\nrun 10",
      "at 0 press A for 500\nat 100 press B LSHIFT for 50\nat 150 down C\nat 150 press D for 0\n"
      "at 500 up C\nat 500 player 1 2.5 -3\nat 500 press E for 700\nat 600 reset\nrun 2000",
      "\xEF\xBB\xBF" "at 5 press space for 10\r\nat 10 shutdown\r\n\r\n# the end\r\nrun 30",
      "at 1 press A for 100\nat 2 press B for 99\nat 3 press C for 98\nat 101 down D\nrun 200\n",
  };
  for (const char* text : scenes) {
    // The scenes share one file name. The stream of the turn before was local to the loop body, so
    // it is gone before its file is written over.
    const std::string path = writeScene("stream.scn", text);
    StreamedScenario streamed = streamScenario(path);
    ASSERT_FALSE(streamed.parsed.error) << streamed.parsed.error->message();
    ASSERT_NE(streamed.events, nullptr);
    EXPECT_EQ(summary(played(streamed)), summary(parseScenario(text, path).scenario)) << text;
  }
}

TEST(ScenarioStream, FindsTheFaultsOfTheSceneReadWholeAndPlaysNothing) {
  const std::string path = writeScene("faults.scn", "at 5 down NOKEY\nat 2 up A\nat 7 press A for x\n");
  const StreamedScenario streamed = streamScenario(path);
  const ParsedScenario whole = loadScenario(path);
  ASSERT_TRUE(streamed.parsed.error);
  EXPECT_EQ(streamed.events, nullptr);
  std::vector<std::string> said, expected;
  for (const ScenarioError& error : streamed.parsed.errors) said.push_back(error.message());
  for (const ScenarioError& error : whole.errors) expected.push_back(error.message());
  EXPECT_EQ(said, expected);
  EXPECT_EQ(said.size(), 4u);  // three lines and the missing 'run'
  // A file that can't be opened is reported through the same error as a fault in the text, so
  // callers need only one check. The reason is compared alone, without the path that differs
  // between machines.
  EXPECT_EQ(streamScenario(testing::TempDir() + "no such scene.scn").parsed.error->reason, "cannot read the file: it does not exist");
}

// A file written over after its check ends the events where it reads differently; the run stops
// there and says why, rather than play another scene than the one checked.
TEST(ScenarioStream, AFileChangedUnderTheRunStopsItWithTheReason) {
  const std::string path = writeScene("changed.scn", "at 20 down SPACE\nat 40 up SPACE\nat 60 down SPACE\nrun 100\n");
  StreamedScenario streamed = streamScenario(path);
  ASSERT_NE(streamed.events, nullptr);
  writeScene("changed.scn", "at 20 down SPACE\nat 40 up NOKEY\nat 60 down SPACE\nrun 100\n");
  StandInSystem system;
  // The events come from the stream, while the checked scenario supplies only the settings and the
  // end; its own event list is empty.
  const RunResult result = runScenario(streamed.parsed.scenario, *streamed.events, system, {});
  EXPECT_TRUE(result.failed);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // and leaves what follows it, such as a hint, open.
  EXPECT_EQ(result.failure.rfind("the scene changed while it ran: " + path + ":2: unknown key name 'NOKEY'", 0), 0u)
      << result.failure;
  EXPECT_EQ(result.entries.back().what, "failed: " + result.failure);
  // SPACE went down at 20 and the next line could not be read: no frame ran from then on.
  EXPECT_EQ(system.log, (std::vector<std::string>{"fresh start", "step 0", "shutdown"}));
}

// The summary lists the first threads and counts every one, each once however many commands it
// issued.
TEST(ScenarioRunner, TheSummaryCountsThreadsNotTheirCommands) {
  StandInSystem system;
  system.newThreadEachStep = true;
  Bytes message = op(0x00BC);
  integer(integer(name(message, "!HI"), 1000), 1);
  system.program = {message, message, message};
  // 21 steps: the first two thread 7's (a step that begins on a fresh record belongs to the id
  // it ends on), then threads 8 to 26; three commands each.
  const RunResult result = runScenario(parsed("run 420"), system, {});
  // 21 steps of three commands each. The ids seen are 7 to 26, which makes 20 threads, as the
  // first two steps share id 7.
  EXPECT_EQ(result.commands, 63u);
  ASSERT_EQ(result.threadIds.size(), 20u);
  EXPECT_EQ(result.threadIds.front(), 7);
  EXPECT_EQ(result.threadIds.back(), 26);
  // threadIds keeps all 20 ids, while threads stops at its limit. The last one listed is 22, so 16
  // are kept, 7 to 22, and the summary must take its total from the ids and not from this list.
  ASSERT_EQ(result.threads.size(), kMostListedThreads);
  EXPECT_EQ(result.threads.back().id, 22);
  std::ostringstream summary;
  writeSummary(result, summary);
  EXPECT_NE(summary.str().find("threads seen       7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, ... (20 in all)\n"),
            std::string::npos)
      << summary.str();
}

// --- the records of a run ---------------------------------------------------------------------

// A message and a number text on every step.
StandInSystem showingTexts() {
  StandInSystem system;
  Bytes message = op(0x00BC);
  integer(integer(name(message, "!HI"), 1000), 1);
  Bytes number = op(0x01E4);
  integer(integer(integer(name(number, "NUMBER"), 42), 500), 1);
  // Each step thus issues two commands and shows two texts. The system is returned before any host
  // is attached, so the caller's object starts with a null host_.
  system.program = {message, number};
  return system;
}

// Frames start at 0 and 20, and the key event of 10 falls between them, so its place among the
// records of both frames can be checked.
constexpr const char* kTwoFrames = "at 10 down SPACE\nrun 40";

TEST(ScenarioTrace, EachLineIsOneObjectInTimeOrderWithTextsBehindTheirCommands) {
  StandInSystem system = showingTexts();
  std::ostringstream trace;
  runScenario(parsed(kTwoFrames), system, {&trace, nullptr, {}});
  // What one frame leaves, with T in place of the time. In the hex, 1000 is E8 03 00 00, 42 is 2A
  // 00 00 00 and 500 is F4 01 00 00. The trace keeps the raw text with its tokens.
  const std::string frame =
      R"({"t":T,"kind":"command","thread":7,"hex":"BC 00 21 48 49 00 00 00 00 00 01 E8 03 00 00 01 01 00 00 00"}
{"t":T,"kind":"text","thread":7,"style":"message","key":"!HI","text":"Press ~r~SPACE~h~ now","ms":1000}
{"t":T,"kind":"command","thread":7,"hex":"E4 01 4E 55 4D 42 45 52 00 00 01 2A 00 00 00 01 F4 01 00 00 01 01 00 00 00"}
{"t":T,"kind":"text","thread":7,"style":"number","key":"NUMBER","text":"~1~","ms":500,"number":42}
)";
  auto at = [&](const char* t) {
    std::string text = frame;
    // Replaces the five characters "t":T wherever they occur. The search starts over each time and
    // still ends, since a replaced spot holds digits and no longer matches.
    for (std::size_t p; (p = text.find("\"t\":T")) != std::string::npos;) text.replace(p, 5, std::string("\"t\":") + t);
    return text;
  };
  // The event is recorded with its own time, 10, and not with 20, the start of the frame that
  // first sees it.
  EXPECT_EQ(trace.str(), R"({"t":0,"kind":"event","what":"host started","source":"host"}
{"t":0,"kind":"event","what":"thread 7 started on the host's first script","source":"host","thread":7}
)" + at("0") + R"({"t":10,"kind":"event","what":"down SPACE","source":"scenario"}
)" + at("20"));
}

TEST(ScenarioTrace, RunsWithoutThreadsWriteIdenticalTraces) {
  std::string traces[2];
  for (std::string& text : traces) {
    // Each run gets a system and a stream of its own, so nothing is carried over from the first to
    // the second.
    StandInSystem system = showingTexts();
    std::ostringstream trace;
    runScenario(parsed("at 10 press SPACE for 20\nat 35 reset\nrun 100"), system, {&trace, nullptr, {}});
    text = trace.str();
  }
  EXPECT_EQ(traces[0], traces[1]);
  // Two empty traces would be equal as well; this makes sure the runs recorded something, the
  // reset among it.
  EXPECT_NE(traces[0].find("\"what\":\"fresh start\""), std::string::npos);
}

TEST(ScenarioTrace, TimelineDecodesCommandsAndRendersTexts) {
  StandInSystem system = showingTexts();
  std::ostringstream timeline;
  const RunResult result = runScenario(parsed(kTwoFrames), system, {});
  // The timeline is written after the run from the entries in the result, so it needs no output
  // stream while the scene plays.
  writeTimeline(result.entries, timeline);
  const std::string text = timeline.str();
  // Only the first frame is compared in full: the text is cut where the first line of 10 ms
  // begins. Unlike the trace, the SCREEN lines show the text rendered, with *SPACE* for the tokens
  // and 42 for "~1~".
  EXPECT_EQ(text.substr(0, text.find("00:00.010")),
            "00:00.000  host       host started\n"
            "00:00.000  host       thread 7 started on the host's first script\n"
            "00:00.000  thread 7   showMessage(\"!HI\", 1000, 1)  -> message !HI \"Press ~r~SPACE~h~ now\" for 1000 ms\n"
            "00:00.000  thread 7   >> SCREEN message: Press *SPACE* now  (!HI, 1000 ms)\n"
            "00:00.000  thread 7   showNumberText(\"NUMBER\", 42, 500, 1)  -> number NUMBER \"~1~\" with 42 for 500 ms\n"
            "00:00.000  thread 7   >> SCREEN number: 42  (NUMBER, 500 ms)\n");
  EXPECT_NE(text.find("00:00.010  scenario   down SPACE\n"), std::string::npos);
  EXPECT_EQ(result.commands, 4u);
  EXPECT_EQ(result.texts, 4u);
  ASSERT_EQ(result.threads.size(), 1u);
  EXPECT_EQ(result.threads[0].id, 7);
}

// A command on a handle nobody created: the world warns, and the warning stands right behind its
// command in the trace and the timeline, with its time.
TEST(ScenarioTrace, AWarningStandsBehindItsCommandInTheTraceAndTheTimeline) {
  StandInSystem system;
  Bytes destroy = op(0x00A6);
  destroy.insert(destroy.end(), {0x03, 0x00, 0x00});  // the variable in local slot 0, which holds 0
  system.program = {destroy};
  std::ostringstream trace, state;
  const RunResult result = runScenario(parsed("run 40"), system, {&trace, &state, {}});
  // The command is repeated at 0 and 20, and each time counts as a warning of its own, hence 2.
  EXPECT_NE(state.str().find(R"("warnings": {
    "count": 2,
    "first": [
      {
        "t": 0,
        "what": "destroyCar: car 0 was never created"
      },)"),
            std::string::npos)
      << state.str();
  EXPECT_NE(trace.str().find(R"({"t":20,"kind":"command","thread":7,"hex":"A6 00 03 00 00"}
{"t":20,"kind":"warning","thread":7,"what":"destroyCar: car 0 was never created"}
)"),
            std::string::npos)
      << trace.str();
  std::ostringstream timeline;
  writeTimeline(result.entries, timeline);
  EXPECT_NE(timeline.str().find("00:00.020  thread 7   destroyCar(car 0)\n"
                                "00:00.020  thread 7   WARNING: destroyCar: car 0 was never created\n"),
            std::string::npos)
      << timeline.str();
  EXPECT_EQ(result.warningCount, 2u);
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[1].timeMs, 20u);
}

TEST(ScenarioTrace, StateHoldsTheWorldWithFloatsAtTheirShortest) {
  StandInSystem system;
  std::ostringstream state;
  runScenario(parsed("at 0 player 2.47 962.943 9.973\nrun 20"), system, {nullptr, &state, {}});
  // parse throws on malformed JSON, which fails the test before any field is read.
  const auto json = nlohmann::json::parse(state.str());
  EXPECT_EQ(json["t"], 20);
  // 962.943 has no exact float; widened to a double and printed in full it would show more digits.
  // The object is dumped with its keys in alphabetical order, whatever order the state was written
  // in.
  EXPECT_EQ(json["player"]["position"].dump(), R"({"x":2.47,"y":962.943,"z":9.973})");
  for (const char* key : {"actors", "cars", "markers"}) EXPECT_TRUE(json[key].is_array()) << key;
  EXPECT_EQ(json["clock"].dump(), R"({"hours":0,"minutes":0})");
  for (const char* key : {"weather", "weatherLocked", "screenFaded"}) EXPECT_TRUE(json.contains(key)) << key;
}

TEST(ScenarioTrace, RendersTheHostsFormattingTokens) {
  // "~r~" and "~b~" open an emphasis that "~h~" closes with the same mark, * or _. A "~h~" with
  // nothing open disappears, and an emphasis left open gets no closing mark. "~1~" is replaced
  // only if there is a number. The last case needs a surrogate pair joined into one four-byte
  // UTF-8 character.
  const struct {
    const char16_t* text;
    std::optional<std::int32_t> number;
    const char* shown;
  } cases[] = {
      {u"(Press and hold ~r~SPACE~h~ to skip)", {}, "(Press and hold *SPACE* to skip)"},
      {u"Thanks to ~b~Orrin~h~ for", {}, "Thanks to _Orrin_ for"},
      {u"~h~ stray and ~r~unclosed", {}, " stray and *unclosed"},
      {u"~1~ m, ~k~ kept, a ~ alone", 7, "7 m, ~k~ kept, a ~ alone"},
      {u"~1~ without a number", {}, "~1~ without a number"},
      {u"caf\u00E9 \U0001F600", {}, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderText(c.text, c.number), c.shown) << c.shown;
}

}  // namespace

namespace {

// Builds an entry with no thread set, so the timeline puts it in the lane of its source,
// "scenario".
records::TraceEntry eventAt(std::uint32_t timeMs, const char* what) {
  records::TraceEntry entry;
  entry.timeMs = timeMs;
  entry.what = what;
  entry.source = "scenario";
  return entry;
}

TEST(ScenarioTrace, TimelineFoldsRepeatedBlocksOfLines) {
  std::vector<records::TraceEntry> entries{eventAt(0, "start")};
  // Five pairs, from 20 to 100: the first is shown and the other four become the note. Blocks
  // count as alike although their times differ, since the time is the one thing that changes from
  // poll to poll.
  for (std::uint32_t t = 20; t <= 100; t += 20) {
    entries.push_back(eventAt(t, "poll"));
    entries.push_back(eventAt(t, "wait"));
  }
  entries.push_back(eventAt(120, "poll"));  // a block cut short is shown as it is
  entries.push_back(eventAt(140, "end"));
  entries.push_back(eventAt(160, "end"));  // two alike are too few to fold
  std::ostringstream timeline;
  records::writeTimeline(entries, timeline);
  EXPECT_EQ(timeline.str(),
            "00:00.000  scenario   start\n"
            "00:00.020  scenario   poll\n"
            "00:00.020  scenario   wait\n"
            "           ... the 2 lines above again 4 times, until 00:00.100\n"
            "00:00.120  scenario   poll\n"
            "00:00.140  scenario   end\n"
            "00:00.160  scenario   end\n");
}

// Each lane folds its own poll: the host's, however the scenario's lines fall between, and the
// note then names the lane and the line it repeats.
TEST(ScenarioTrace, EachLaneFoldsItsOwnPollBetweenTheLinesOfOthers) {
  std::vector<records::TraceEntry> entries;
  for (std::uint32_t t = 0; t <= 100; t += 20) {
    records::TraceEntry poll = eventAt(t, "poll");
    poll.source = "host";
    entries.push_back(poll);
    // Puts "a" at 10 and "b" at 50, between the polls. The host has six polls, of which the first
    // is shown and five are folded, and the note comes after "b" because the repeats go on until
    // 100.
    if (t == 0 || t == 40) entries.push_back(eventAt(t + 10, t == 0 ? "a" : "b"));
  }
  std::ostringstream timeline;
  records::writeTimeline(entries, timeline);
  EXPECT_EQ(timeline.str(),
            "00:00.000  host       poll\n"
            "00:00.010  scenario   a\n"
            "00:00.050  scenario   b\n"
            "           ... host: the line of 00:00.000 again 5 times, until 00:00.100\n");
}

}  // namespace

namespace {

// Fills the fields of all kinds at once, whatever kind is asked for, so the kind alone decides how
// the line is shown. Thread 0 puts it in the lane of its source, "host".
records::TraceEntry lineOf(records::TraceEntry::Kind kind, std::uint32_t timeMs, std::int32_t thread) {
  records::TraceEntry entry;
  entry.kind = kind;
  entry.timeMs = timeMs;
  entry.thread = thread;
  entry.what = "w";
  entry.source = "host";
  entry.virtualKey = 0x20;
  entry.text = {timeMs, "message", "!K", u"hi", 100, std::nullopt};
  return entry;
}

std::string filtered(const std::vector<records::TraceEntry>& entries, records::TimelineOptions options) {
  std::ostringstream out;
  records::TimelineWriter writer(out, options);
  for (const auto& entry : entries) writer.take(entry);
  // The writer may still hold lines back in case they fold, so finish must come before the output
  // is read.
  writer.finish();
  return out.str();
}

TEST(ScenarioTrace, TimelineShowsOnlyTheLinesItIsAskedFor) {
  using Kind = records::TraceEntry::Kind;
  const std::vector<records::TraceEntry> entries{lineOf(Kind::event, 0, 0), lineOf(Kind::key, 10, 2),
                                                    lineOf(Kind::text, 20, 2), lineOf(Kind::warning, 30, 3),
                                                    lineOf(Kind::text, 40, 3)};
  // The options are, in order: show key lines, the first and the last time, one thread, texts
  // only. Key lines are hidden by default. Both times are included, so 20 to 30 keeps the lines at
  // 20 and at 30. Asking for thread 2 also drops the host's line.
  const struct {
    records::TimelineOptions options;
    const char* shown;
  } cases[] = {
      {{}, "00:00.000  host       w\n00:00.020  thread 2   >> SCREEN message: hi  (!K, 100 ms)\n"
           "00:00.030  thread 3   WARNING: w\n00:00.040  thread 3   >> SCREEN message: hi  (!K, 100 ms)\n"},
      {{true, 0, UINT32_MAX, std::nullopt, false},
       "00:00.000  host       w\n00:00.010  thread 2   key SPACE: up\n00:00.020  thread 2   >> SCREEN message: hi  (!K, 100 ms)\n"
       "00:00.030  thread 3   WARNING: w\n00:00.040  thread 3   >> SCREEN message: hi  (!K, 100 ms)\n"},
      {{false, 20, 30, std::nullopt, false},
       "00:00.020  thread 2   >> SCREEN message: hi  (!K, 100 ms)\n00:00.030  thread 3   WARNING: w\n"},
      {{true, 0, UINT32_MAX, 2, false},
       "00:00.010  thread 2   key SPACE: up\n00:00.020  thread 2   >> SCREEN message: hi  (!K, 100 ms)\n"},
      {{false, 0, UINT32_MAX, std::nullopt, true},
       "00:00.020  thread 2   >> SCREEN message: hi  (!K, 100 ms)\n00:00.040  thread 3   >> SCREEN message: hi  (!K, 100 ms)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(filtered(entries, c.options), c.shown);
}

// The writer holds back only what may still fold: a run of a block as long as the longest
// foldable, repeated far beyond what is held, still folds into one note.
TEST(ScenarioTrace, TimelineFoldsLongPollsAsTheyStream) {
  std::vector<records::TraceEntry> entries;
  // One block for each millisecond: "poll 0" to "poll 30" and then "wait". The 32 lines all
  // differ, so no shorter block can fold within them.
  for (std::uint32_t t = 0; t < 1000; ++t)
    for (int i = 0; i < 32; ++i) entries.push_back(eventAt(t, i == 31 ? "wait" : ("poll " + std::to_string(i)).c_str()));
  entries.push_back(eventAt(1000, "end"));
  std::ostringstream timeline;
  records::writeTimeline(entries, timeline);
  const std::string text = timeline.str();
  // Of the 1000 blocks the first is shown and 999 are counted, the last of them at 999 ms. The
  // note has to stand before "end", although it can't be completed until that line breaks the run.
  EXPECT_NE(text.find("           ... the 32 lines above again 999 times, until 00:00.999\n00:01.000  scenario   end\n"),
            std::string::npos);
  // 32 lines of the first block, the note and "end" make 34, out of 32001 entries.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 34);
}

}  // namespace
