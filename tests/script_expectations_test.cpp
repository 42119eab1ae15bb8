// Script expectations: every tests/scripts/NAME.scn is played on the substitute host with the
// system's own scripts, and the lines of the script threads it names are compared with
// tests/scripts/NAME.expect, written by hand from the scripts' step lists. The form of an
// expectation is described in tests/scripts/README.md; in short:
//
//   thread N               a section: the commands of script thread N and the texts they show
//   after LINE             the section starts right behind the first line of the thread that matches
//   LINE                   one line as the timeline words it: requestModel(135), wait(250),
//                          SCREEN message: ...  (!KEY, 3000 ms); "LINE  -> EFFECT" also compares the
//                          world's words for the command's effect, "LINE  ->" demands that it had none
//   <any> <...>            in a line: any text without a comma (one argument), any text at all
//   repeat N | repeat N+   the lines below it, indented by two spaces, N times, or N or more times
//   end of run             the thread issues nothing more until the run ends
//   include FILE           the lines of a shared fragment of tests/scripts
//
// On a difference the test names the expectation's file and line, and shows the thread's lines
// around the first one that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/scheduler.h"
#include "substitute/native_system.h"
#include "records/record.h"

namespace {

namespace fs = std::filesystem;
using records::TraceEntry;

const fs::path kFolder = LUMASET_SCRIPT_TESTS_DIR;

// ---- expectations ------------------------------------------------------------------------------

struct Where {
  std::string file;
  std::size_t line = 0;
  std::string text() const { return file + ":" + std::to_string(line); }
};

// One expected line: what the timeline says, and the world's words for the effect if given.
struct Pattern {
  std::string what;
  std::optional<std::string> effect;
  Where where;
};

struct Item {
  enum class Kind { line, repeat, endOfRun };
  Kind kind = Kind::line;
  std::vector<Pattern> lines;  // a line: one; a repeat: its block
  std::size_t fewest = 1;
  std::size_t most = 1;
  Where where;
};

struct Section {
  std::int32_t thread = 0;
  std::optional<Pattern> after;
  std::vector<Item> items;
};

struct Expectation {
  std::vector<Section> sections;
  std::string error;  // "FILE:LINE: reason" of the first fault; nothing is then compared
};

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::size_t> wholeNumber(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

Pattern patternOf(std::string_view line, Where where) {
  constexpr std::string_view kArrow = "  ->";
  Pattern pattern{std::string(line), std::nullopt, std::move(where)};
  if (const std::size_t arrow = line.find(kArrow); arrow != std::string_view::npos) {
    pattern.what = std::string(line.substr(0, arrow));
    std::string_view effect = line.substr(arrow + kArrow.size());
    if (!effect.empty() && effect.front() == ' ') effect.remove_prefix(1);
    pattern.effect = std::string(effect);
  }
  return pattern;
}

class ExpectationReader {
 public:
  explicit ExpectationReader(fs::path folder) : folder_(std::move(folder)) {}

  Expectation read(std::string_view text, const std::string& file) {
    readLines(text, file, false);
    closeRepeat();
    return std::move(result_);
  }

 private:
  void fail(const Where& where, const std::string& reason) {
    if (result_.error.empty()) result_.error = where.text() + ": " + reason;
  }

  void readLines(std::string_view text, const std::string& file, bool fragment) {
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size() && result_.error.empty();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++number;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
      readLine(line, {file, number}, fragment);
    }
  }

  void readLine(std::string_view line, const Where& where, bool fragment) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '#') return;
    if (first > 0) return readBlockLine(line.substr(first), where);
    closeRepeat();
    const std::string_view word = line.substr(0, line.find(' '));
    const std::string_view rest = word.size() < line.size() ? line.substr(word.size() + 1) : std::string_view{};
    if (word == "thread") return startSection(rest, where, fragment);
    if (sections().empty()) return fail(where, "the first line must be 'thread N'");
    Section& section = sections().back();
    if (word == "after") {
      if (fragment || section.after || !section.items.empty())
        return fail(where, "'after' belongs right behind its 'thread' line");
      section.after = patternOf(rest, where);
      return;
    }
    if (word == "repeat") return startRepeat(rest, where);
    if (line == "end of run") {
      section.items.push_back({Item::Kind::endOfRun, {}, 0, 0, where});
      return;
    }
    if (word == "include") return include(rest, where, fragment);
    section.items.push_back({Item::Kind::line, {patternOf(line, where)}, 1, 1, where});
  }

  void startSection(std::string_view rest, const Where& where, bool fragment) {
    const auto thread = wholeNumber(rest);
    if (fragment) return fail(where, "a fragment holds no 'thread' line");
    if (!thread || *thread == 0) return fail(where, "'thread' takes a thread id");
    sections().push_back({static_cast<std::int32_t>(*thread), std::nullopt, {}});
  }

  void startRepeat(std::string_view rest, const Where& where) {
    const bool orMore = !rest.empty() && rest.back() == '+';
    const auto count = wholeNumber(orMore ? rest.substr(0, rest.size() - 1) : rest);
    if (!count || (*count == 0 && !orMore)) return fail(where, "'repeat' takes N or N+");
    const std::size_t most = orMore ? std::numeric_limits<std::size_t>::max() : *count;
    sections().back().items.push_back({Item::Kind::repeat, {}, *count, most, where});
    repeatOpen_ = true;
  }

  void readBlockLine(std::string_view line, const Where& where) {
    if (!repeatOpen_) return fail(where, "an indented line belongs under a 'repeat' line");
    sections().back().items.back().lines.push_back(patternOf(line, where));
  }

  void closeRepeat() {
    if (!repeatOpen_) return;
    repeatOpen_ = false;
    const Item& repeat = sections().back().items.back();
    if (repeat.lines.empty()) fail(repeat.where, "'repeat' has no indented lines under it");
  }

  void include(std::string_view name, const Where& where, bool fragment) {
    if (fragment) return fail(where, "a fragment includes no other");
    const auto text = readFile(folder_ / fs::path(std::string(name)));
    if (!text) return fail(where, "cannot read the fragment '" + std::string(name) + "'");
    readLines(*text, std::string(name), true);
    closeRepeat();
  }

  std::vector<Section>& sections() { return result_.sections; }

  fs::path folder_;
  Expectation result_;
  bool repeatOpen_ = false;
};

// ---- comparison ----------------------------------------------------------------------------------

// Whether text matches pattern, in which "<any>" stands for any text without a comma and "<...>"
// for any text at all.
bool matchesPattern(std::string_view pattern, std::string_view text) {
  constexpr std::string_view kOneField = "<any>", kAnything = "<...>";
  const std::size_t wild = std::min(pattern.find(kOneField), pattern.find(kAnything));
  if (wild == std::string_view::npos) return pattern == text;
  if (text.substr(0, wild) != pattern.substr(0, wild)) return false;
  const bool oneField = pattern.substr(wild, kOneField.size()) == kOneField;
  const std::string_view rest = pattern.substr(wild + kOneField.size());
  for (std::size_t skipped = wild; skipped <= text.size(); ++skipped) {
    if (matchesPattern(rest, text.substr(skipped))) return true;
    if (skipped < text.size() && oneField && text[skipped] == ',') return false;
  }
  return false;
}

struct ThreadLine {
  std::uint32_t timeMs;
  std::string what;
  std::string effect;
};

std::vector<ThreadLine> linesOfThread(const std::vector<TraceEntry>& entries, std::int32_t thread) {
  std::vector<ThreadLine> lines;
  for (const TraceEntry& entry : entries)
    if ((entry.kind == TraceEntry::Kind::command || entry.kind == TraceEntry::Kind::text) && entry.thread == thread)
      lines.push_back({entry.timeMs, records::describeEntry(entry), entry.effect});
  return lines;
}

bool matches(const Pattern& pattern, const ThreadLine& line) {
  return matchesPattern(pattern.what, line.what) && (!pattern.effect || matchesPattern(*pattern.effect, line.effect));
}

std::string shown(const std::string& what, const std::optional<std::string>& effect) {
  if (!effect) return what;
  return effect->empty() ? what + "  ->" : what + "  -> " + *effect;
}

struct Mismatch {
  Where where;
  std::string expected;
  std::size_t at;  // the thread's line where it differs; past the end when the thread stopped short
};

Mismatch differsAt(const Pattern& pattern, std::size_t at) {
  return {pattern.where, shown(pattern.what, pattern.effect), at};
}

// Matches the block as often as it may, greedily; the mismatch is the one that ended it.
std::optional<Mismatch> compareRepeat(const Item& repeat, const std::vector<ThreadLine>& lines, std::size_t& at) {
  std::size_t done = 0;
  while (done < repeat.most) {
    std::size_t i = 0;
    while (i < repeat.lines.size() && at + i < lines.size() && matches(repeat.lines[i], lines[at + i])) ++i;
    if (i < repeat.lines.size()) {
      if (done < repeat.fewest) return differsAt(repeat.lines[i], at + i);
      return std::nullopt;
    }
    at += repeat.lines.size();
    ++done;
  }
  return std::nullopt;
}

std::optional<Mismatch> compare(const Section& section, const std::vector<ThreadLine>& lines) {
  std::size_t at = 0;
  if (section.after) {
    const auto anchor = [&](const ThreadLine& line) { return matches(*section.after, line); };
    const auto found = std::find_if(lines.begin(), lines.end(), anchor);
    if (found == lines.end()) return differsAt(*section.after, lines.size());
    at = static_cast<std::size_t>(found - lines.begin()) + 1;
  }
  for (const Item& item : section.items) {
    switch (item.kind) {
      case Item::Kind::line:
        if (at >= lines.size() || !matches(item.lines[0], lines[at])) return differsAt(item.lines[0], at);
        ++at;
        break;
      case Item::Kind::repeat:
        if (auto mismatch = compareRepeat(item, lines, at)) return mismatch;
        break;
      case Item::Kind::endOfRun:
        if (at < lines.size()) return Mismatch{item.where, "nothing more until the run ends", at};
        break;
    }
  }
  return std::nullopt;
}

constexpr std::size_t kNeighbours = 4;

std::string report(const Mismatch& mismatch, std::int32_t thread, const std::vector<ThreadLine>& lines) {
  std::ostringstream out;
  const std::string who = "thread " + std::to_string(thread);
  out << mismatch.where.text() << ": expected\n      " << mismatch.expected << '\n';
  if (mismatch.at >= lines.size()) {
    out << "but " << who << " has no line there (it issued " << lines.size() << ")\n";
  } else {
    out << "but " << who << "'s line " << mismatch.at + 1 << " is\n      " << lines[mismatch.at].what << '\n';
  }
  out << who << " around there:\n";
  const std::size_t from = mismatch.at > kNeighbours ? mismatch.at - kNeighbours : 0;
  for (std::size_t i = from; i < lines.size() && i <= mismatch.at + kNeighbours; ++i) {
    const ThreadLine& line = lines[i];
    out << (i == mismatch.at ? "  >>  " : "      ") << scenes::formatTime(line.timeMs) << "  "
        << shown(line.what, line.effect.empty() ? std::nullopt : std::optional(line.effect)) << '\n';
  }
  return out.str();
}

// ---- the cases in tests/scripts ------------------------------------------------------------------

[[maybe_unused]] bool needsScriptedKeys(const scenes::Scenario& scenario) {
  return std::any_of(scenario.events.begin(), scenario.events.end(), [](const scenes::ScenarioEvent& e) {
    return e.kind == scenes::EventKind::keysDown;
  });
}

// Under Windows the system reads the real keyboard, so a case that presses keys runs natively only.
bool runsHere([[maybe_unused]] const fs::path& scenario) {
#if defined(_WIN32)
  const scenes::ParsedScenario parsed = scenes::loadScenario(scenario.string());
  return parsed.error || !needsScriptedKeys(parsed.scenario);  // a bad one fails in the test
#else
  return true;
#endif
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kFolder, error))
    if (entry.path().extension() == ".scn" && runsHere(entry.path())) names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScriptExpectation : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptExpectation, ThreadsIssueTheExpectedLines) {
  const std::string expectationFile = GetParam() + ".expect";
  const scenes::ParsedScenario parsed = scenes::loadScenario((kFolder / (GetParam() + ".scn")).string());
  ASSERT_FALSE(parsed.error) << parsed.error->message();
  const auto text = readFile(kFolder / expectationFile);
  ASSERT_TRUE(text) << "cannot read " << expectationFile;
  const Expectation expectation = ExpectationReader(kFolder).read(*text, expectationFile);
  ASSERT_EQ(expectation.error, "");
  ASSERT_FALSE(expectation.sections.empty()) << expectationFile << " checks no thread";

  // Each scenario starts as in a fresh process: the world-setup script's thread is 1, and the
  // thread it starts next is 2.
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  substitute::NativeSystem system;
  const records::RunResult run = records::runScenario(parsed.scenario, system, {});
  ASSERT_FALSE(run.failed) << run.failure;
  for (const Section& section : expectation.sections) {
    const std::vector<ThreadLine> lines = linesOfThread(run.entries, section.thread);
    if (const auto mismatch = compare(section, lines)) ADD_FAILURE() << report(*mismatch, section.thread, lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptExpectation, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(ScriptExpectationFolder, EveryScenarioHasItsExpectationAndEveryExpectationItsScenario) {
  std::error_code error;
  std::size_t pairs = 0;
  for (const auto& entry : fs::directory_iterator(kFolder, error)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".scn") {
      EXPECT_TRUE(fs::exists(fs::path(path).replace_extension(".expect"))) << path.filename() << " has no expectation";
      ++pairs;
    }
    if (path.extension() == ".expect") {
      EXPECT_TRUE(fs::exists(fs::path(path).replace_extension(".scn"))) << path.filename() << " has no scenario";
    }
  }
  ASSERT_FALSE(error) << kFolder << ": " << error.message();
  EXPECT_GT(pairs, 0u) << "no scenario in " << kFolder;
}

// ---- the comparison itself -----------------------------------------------------------------------

std::vector<ThreadLine> threadLines(std::initializer_list<const char*> lines) {
  std::vector<ThreadLine> out;
  for (const char* line : lines) {
    const Pattern split = patternOf(line, {});
    out.push_back({0, split.what, split.effect.value_or("")});
  }
  return out;
}

// What comparing the expectation with the lines gives: "" when they agree, otherwise the
// expectation's line number, the expected text and the index of the thread's line that differs.
std::string outcome(const char* expectation, const std::vector<ThreadLine>& lines) {
  const Expectation read = ExpectationReader(kFolder).read(expectation, "e");
  if (!read.error.empty()) return read.error;
  const auto mismatch = compare(read.sections.at(0), lines);
  if (!mismatch) return "";
  return std::to_string(mismatch->where.line) + ": " + mismatch->expected + " @" + std::to_string(mismatch->at);
}

TEST(ScriptExpectationForm, ComparesLineByLineWithItsWildcardsRepeatsAndEnd) {
  const auto poll = threadLines({"fadeStart(1000, 0)", "isFading()", "wait(0)", "isFading()", "wait(0)", "isFading()",
                                 "setPlayerHeading($0, 90)"});
  const struct {
    const char* expectation;
    std::vector<ThreadLine> lines;
    const char* outcome;
  } cases[] = {
      {"thread 1\nwait(5100)\nwait(8100)", threadLines({"wait(5100)", "wait(8100)", "wait(100)"}), ""},
      {"thread 1\nwait(5100)\nwait(8000)", threadLines({"wait(5100)", "wait(8100)"}), "3: wait(8000) @1"},
      {"thread 1\nwait(5100)\nwait(8100)", threadLines({"wait(5100)"}), "3: wait(8100) @1"},
      // <any> is one argument, <...> any text.
      {"thread 1\nsetClock(<any>, 0)", threadLines({"setClock(8, 0)"}), ""},
      {"thread 1\nsetClock(<any>)", threadLines({"setClock(8, 0)"}), "2: setClock(<any>) @0"},
      {"thread 1\nzone(\"A\", 1, <...>)", threadLines({"zone(\"A\", 1, 5, 0, 7)"}), ""},
      {"thread 1\nzone(\"A\", 1, <...>, 7)", threadLines({"zone(\"A\", 1, 5, 0, 8)"}),
       "2: zone(\"A\", 1, <...>, 7) @0"},
      // A poll written once still checks its interval; the test that ends it follows the block.
      {"thread 1\nfadeStart(1000, 0)\nisFading()\nrepeat 1+\n  wait(0)\n  isFading()\nsetPlayerHeading($0, 90)", poll,
       ""},
      {"thread 1\nfadeStart(1000, 0)\nisFading()\nrepeat 1+\n  wait(500)\n  isFading()", poll, "5: wait(500) @2"},
      {"thread 1\nfadeStart(1000, 0)\nisFading()\nrepeat 3\n  wait(0)\n  isFading()", poll, "5: wait(0) @6"},
      {"thread 1\nfadeStart(1000, 0)\nisFading()\nrepeat 1\n  wait(0)\n  isFading()\nsetPlayerHeading($0, 90)", poll,
       "7: setPlayerHeading($0, 90) @4"},
      {"thread 1\nfadeStart(1000, 0)\nrepeat 0+\n  wait(0)\nisFading()", poll, ""},
      // 'after' starts behind the first line that matches; 'end of run' wants no more lines.
      {"thread 1\nafter isFading()\nwait(0)\nisFading()\nwait(0)", poll, ""},
      {"thread 1\nafter wait(250)\nwait(0)", poll, "2: wait(250) @7"},
      {"thread 1\nafter isFading()\nwait(0)\nend of run", poll, "4: nothing more until the run ends @3"},
      {"thread 1\nafter wait(0)\nrepeat 1+\n  isFading()\n  <...>\nend of run", poll, ""},
      // An effect is compared when the line gives one; a bare arrow wants none.
      {"thread 1\ndestroyCar($0)  -> car 2 destroyed", threadLines({"destroyCar($0)  -> car 2 destroyed"}), ""},
      {"thread 1\ndestroyCar($0)  -> car 3 destroyed", threadLines({"destroyCar($0)  -> car 2 destroyed"}),
       "2: destroyCar($0)  -> car 3 destroyed @0"},
      {"thread 1\ndestroyCar($0)  ->", threadLines({"destroyCar($0)  -> car 2 destroyed"}), "2: destroyCar($0)  -> @0"},
      {"thread 1\ndestroyCar($0)", threadLines({"destroyCar($0)  -> car 2 destroyed"}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.expectation, c.lines), c.outcome) << c.expectation;
  }
}

TEST(ScriptExpectationForm, NamesTheLineOfAFaultInTheExpectation) {
  const struct {
    const char* expectation;
    const char* error;
  } cases[] = {
      {"wait(0)", "e:1: the first line must be 'thread N'"},
      {"# a comment\n\nthread two", "e:3: 'thread' takes a thread id"},
      {"thread 2\nwait(0)\nafter wait(0)", "e:3: 'after' belongs right behind its 'thread' line"},
      {"thread 2\n  wait(0)", "e:2: an indented line belongs under a 'repeat' line"},
      {"thread 2\nrepeat\n  wait(0)", "e:2: 'repeat' takes N or N+"},
      {"thread 2\nrepeat 0\n  wait(0)", "e:2: 'repeat' takes N or N+"},
      {"thread 2\nrepeat 2+\nwait(0)", "e:2: 'repeat' has no indented lines under it"},
      {"thread 2\ninclude no_such.lines", "e:2: cannot read the fragment 'no_such.lines'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpectationReader(kFolder).read(c.expectation, "e").error, c.error) << c.expectation;
  }
}

}  // namespace
