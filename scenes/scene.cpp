// The scenario parser: one instruction a line, every fault a value naming the file and the line.
#include "scenes/scene.h"

#include "scenes/menu_rings.h"
#include "stage/stage_lines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace scenes {

namespace {
constexpr bool aliasesAreNoKeyNames() {
  for (const KeyName& alias : kKeyAliases)
    for (const lumaset::KeyRow& row : lumaset::keyTable)
      if (alias.name == row.name || alias.name == lumaset::keyboardName(row.key)) return false;
  return true;
}
static_assert(aliasesAreNoKeyNames());
}  // namespace

std::optional<int> virtualKeyFor(std::string_view name) {
  auto same = [&](std::string_view known) {
    return known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
             return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
           });
  };
  for (const lumaset::KeyRow& row : lumaset::keyTable)
    if (same(row.name) || same(lumaset::keyboardName(row.key))) return lumaset::virtualKey(row.key);
  for (const KeyName& alias : kKeyAliases)
    if (same(alias.name)) return alias.code;
  return std::nullopt;
}

std::string ScenarioError::message() const {
  if (line == 0) return concat({file, ": ", reason});
  return concat({file, ":", std::to_string(line), ": ", reason});
}

namespace {

using Tokens = std::vector<std::string_view>;

Tokens split(std::string_view line) {
  line = line.substr(0, line.find('#'));
  Tokens tokens;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return tokens;
    const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    tokens.push_back(line.substr(at, end - at));
    at = end;
  }
}

// A token as a message quotes it: in single quotes, control characters and bytes beyond ASCII
// escaped, and cut short when long.
std::string quoted(std::string_view token) {
  constexpr std::size_t kLongest = 40;
  const std::string_view end = token.size() > kLongest ? "'..." : "'";
  return concat({"'", escapedBytes(token.substr(0, kLongest), {.alsoEscaped = "\\"}), end});
}

bool parseNumber(std::string_view token, std::uint32_t& value) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

// A decimal number: digits, at most one point, an exponent, a minus sign in front; the C
// runtime's strtof reads it (correctly rounded, as from_chars would), without the runtime's
// large from_chars for floats in the companion. Nothing else (a '+', hex, inf, a space) is one.
bool parseNumber(std::string_view token, float& value) {
  if (token.empty() || token.size() > 64 || token.find_first_not_of("0123456789.eE-") != std::string_view::npos) return false;
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  value = std::strtof(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Reads the lines one by one; a bad line is reported and the next read, up to kMostErrors faults.
class Parser {
 public:
  explicit Parser(const std::string& file) { result_.scenario.file = file; }

  // One line of the scene, the one after the last.
  void line(std::string_view text) {
    ++line_;
    const Tokens tokens = split(text);
    if (!tokens.empty()) lastInstruction_ = line_;
    instruction(tokens);
  }

  // After the last line: what the scene as a whole lacks.
  void finish() {
    if (full()) {
      result_.errors.push_back({result_.scenario.file, 0, concat({"more faults follow; the first ", std::to_string(kMostErrors), " are shown"})});
    } else if (!ran_) {
      fail(lastInstruction_, "no 'run' instruction at the end");
    }
  }

  ParsedScenario take() {
    std::stable_sort(events().begin(), events().end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.timeMs < b.timeMs; });
    return std::move(result_);
  }

  bool full() const { return result_.errors.size() >= kMostErrors; }
  const std::string& file() const { return result_.scenario.file; }
  bool ran() const { return ran_; }
  const std::optional<ScenarioError>& error() const { return result_.error; }
  // The time of the last 'at' or 'run' read: no event of a later line comes before it.
  std::uint32_t lastTime() const { return lastTime_; }
  // The events of the lines read so far, in the order of their lines.
  std::vector<ScenarioEvent>& events() { return result_.scenario.events; }

 private:

  bool fail(std::size_t line, const std::string& reason) {
    if (!result_.error) result_.error = ScenarioError{result_.scenario.file, line, reason};
    if (!full()) result_.errors.push_back({result_.scenario.file, line, reason});
    return false;
  }
  bool fail(const std::string& reason) { return fail(line_, reason); }

  // The name's reader in the table, or a fault naming the nearest names.
  template <typename Row>
  const Row* find(std::span<const Row> rows, std::string_view name, const char* what) {
    for (const Row& row : rows)
      if (row.name == name) return &row;
    fail(concat({"unknown ", what, " ", quoted(name), nearestNamesHint(name, namesOf(rows))}));
    return nullptr;
  }

  void instruction(const Tokens& tokens) {
    if (tokens.empty()) return;
    if (ran_) {
      fail("nothing may follow 'run'");
      return;
    }
    if (const Instruction* known = find(instructionTable(), tokens[0], "instruction")) (this->*known->read)(tokens);
  }

 public:
  // The reader's tables, which the grammar of scene.h tells in words.
  struct Instruction {
    std::string_view name;
    void (Parser::*read)(const Tokens&);
  };
  static std::span<const Instruction> instructionTable() {
    static constexpr Instruction table[] = {{"set", &Parser::set},     {"at", &Parser::at},   {"run", &Parser::run},
                                            {"chord", &Parser::chord}, {"tap", &Parser::tap}, {"pause", &Parser::pause},
                                            {"door", &Parser::door},   {"pick", &Parser::pick}, {"ready", &Parser::ready}};
    return table;
  }
  struct Setting {
    std::string_view name;
    std::uint32_t SceneSettings::*field;
    std::uint32_t least;
    std::uint32_t most;
  };
  static std::span<const Setting> settingTable() {
    constexpr std::uint32_t kAny = std::numeric_limits<std::uint32_t>::max();
    static constexpr Setting table[] = {{"frame-ms", &SceneSettings::frameMs, 1, kAny},
                                        {"model-load-frames", &SceneSettings::modelLoadFrames, 0, kAny},
                                        {"step-timeout", &SceneSettings::stepTimeoutMs, 1, kLongestStepMs}};
    return table;
  }
  struct Event {
    std::string_view name;
    void (Parser::*read)(ScenarioEvent&, const Tokens&);
  };
  static std::span<const Event> eventTable() {
    static constexpr Event table[] = {{"down", &Parser::down},   {"up", &Parser::up},         {"press", &Parser::press},
                                      {"player", &Parser::player}, {"reset", &Parser::reset}, {"shutdown", &Parser::shutdown},
                                      {"take", &Parser::take}};
    return table;
  }

  // The names of a table's rows.
  template <typename Row>
  static std::vector<std::string_view> namesOf(std::span<const Row> rows) {
    std::vector<std::string_view> names;
    for (const Row& row : rows) names.push_back(row.name);
    return names;
  }

 private:

  void set(const Tokens& tokens) {
    if (tokens.size() != 3) return void(fail("'set' takes a name and a number"));
    if (seenEvent_) return void(fail("'set' must come before the first 'at'"));
    std::uint32_t value = 0;
    if (!parseNumber(tokens[2], value)) return void(fail(concat({quoted(tokens[2]), " is not a whole number"})));
    const Setting* setting = find(settingTable(), tokens[1], "setting");
    if (setting == nullptr) return;
    if (value < setting->least)
      return void(fail(concat({setting->name, " must be at least ", std::to_string(setting->least)})));
    if (value > setting->most)
      return void(fail(concat({setting->name, " must be at most ", std::to_string(setting->most), " (an hour)"})));
    result_.scenario.options.*setting->field = value;
  }

  bool time(std::string_view token, std::uint32_t& timeMs) {
    if (!parseNumber(token, timeMs)) return fail(concat({quoted(token), " is not a time in ms"}));
    if (timeMs < lastTime_)
      return fail(concat({"time ", std::to_string(timeMs), " is before the time before it, ", std::to_string(lastTime_)}));
    lastTime_ = timeMs;
    return true;
  }

  // The run ends with the first frame that starts at or after its time; that frame's start must
  // still be a virtual time.
  void run(const Tokens& tokens) {
    ran_ = true;
    if (tokens.size() != 2) return void(fail("'run' takes one time"));
    std::uint32_t endMs = 0;
    if (!time(tokens[1], endMs)) return;
    const std::uint64_t frame = result_.scenario.options.frameMs;
    const std::uint64_t reached = (endMs + frame - 1) / frame * frame;
    if (reached > std::numeric_limits<std::uint32_t>::max())
      return void(fail(concat({"a run to ", std::to_string(endMs), " in frames of ", std::to_string(frame),
                               " ms would end past the last virtual time, ",
                               std::to_string(std::numeric_limits<std::uint32_t>::max()), " ms"})));
    result_.scenario.endMs = endMs;
  }

  void at(const Tokens& tokens) {
    seenEvent_ = true;
    if (tokens.size() < 3) return void(fail("'at' takes a time and an event"));
    ScenarioEvent event;
    event.line = line_;
    if (!time(tokens[1], event.timeMs)) return;
    if (const Event* known = find(eventTable(), tokens[2], "event"))
      (this->*known->read)(event, Tokens(tokens.begin() + 3, tokens.end()));
  }

  void down(ScenarioEvent& event, const Tokens& rest) { keys(event, EventKind::keysDown, rest); }
  void up(ScenarioEvent& event, const Tokens& rest) { keys(event, EventKind::keysUp, rest); }
  void reset(ScenarioEvent& event, const Tokens& rest) { lifecycle(event, EventKind::reset, rest); }
  void shutdown(ScenarioEvent& event, const Tokens& rest) { lifecycle(event, EventKind::shutdown, rest); }

  // Every unknown name on the line is reported. A name of two words, as GAME KEYS prints some
  // ("PAGE UP", "LEFT SHIFT"), is read as one; a '+' between names is skipped.
  bool readKeys(ScenarioEvent& event, const Tokens& names) {
    bool known = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == "+") continue;
      std::string name = upper(names[i]);
      std::optional<int> code;
      if (i + 1 < names.size() && (code = virtualKeyFor(concat({name, " ", upper(names[i + 1])})))) {
        name = concat({name, " ", upper(names[++i])});
      } else if (!(code = virtualKeyFor(name))) {
        known = fail(concat({"unknown key name ", quoted(names[i]), unknownKeyHint(names[i])}));
        continue;
      }
      event.keyNames.push_back(std::move(name));
      event.keys.push_back(*code);
    }
    if (known && event.keys.empty()) return fail("no key named");
    return known;
  }

  void keys(ScenarioEvent& event, EventKind kind, const Tokens& names) {
    event.kind = kind;
    if (readKeys(event, names)) events().push_back(std::move(event));
  }

  void press(ScenarioEvent& event, const Tokens& rest) {
    if (rest.size() < 3 || rest[rest.size() - 2] != "for") return void(fail("'press' takes keys, 'for' and a duration in ms"));
    std::uint32_t ms = 0;
    if (!parseNumber(rest.back(), ms)) return void(fail(concat({quoted(rest.back()), " is not a duration in ms"})));
    if (ms > std::numeric_limits<std::uint32_t>::max() - event.timeMs) return void(fail("the press ends beyond the last possible time"));
    event.kind = EventKind::keysDown;
    event.pressMs = ms;
    if (!readKeys(event, Tokens(rest.begin(), rest.end() - 2))) return;
    ScenarioEvent release = event;
    release.kind = EventKind::keysUp;
    release.pressMs = 0;
    release.timeMs = event.timeMs + ms;
    events().push_back(std::move(event));
    events().push_back(std::move(release));
  }

  void player(ScenarioEvent& event, const Tokens& rest) {
    if (rest.size() != 3) return void(fail("'player' takes three coordinates"));
    float* coordinates[] = {&event.position.x, &event.position.y, &event.position.z};
    for (std::size_t i = 0; i < 3; ++i)
      if (!parseNumber(rest[i], *coordinates[i])) return void(fail(concat({quoted(rest[i]), " is not a coordinate"})));
    event.kind = EventKind::movePlayer;
    events().push_back(std::move(event));
  }

  void lifecycle(ScenarioEvent& event, EventKind kind, const Tokens& rest) {
    if (!rest.empty()) return void(fail(concat({"'", kind == EventKind::reset ? "reset" : "shutdown", "' takes nothing more"})));
    event.kind = kind;
    events().push_back(std::move(event));
  }

  // ---- the steps of a take
  void take(ScenarioEvent& event, const Tokens& rest) {
    if (!rest.empty()) return void(fail("'take' takes nothing more; its steps follow on the lines below"));
    if (result_.scenario.take)
      return void(fail(concat({"a scene has one take, and it began at line ", std::to_string(result_.scenario.take->line)})));
    result_.scenario.take = Take{event.timeMs, line_, {}};
  }

  // The step's time-out: the scene's, or the one its line gives with "within MS" at its end,
  // which is taken off the tokens.
  bool timeout(Tokens& rest, TakeStep& step) {
    step.timeoutMs = result_.scenario.options.stepTimeoutMs;
    if (rest.size() < 2 || rest[rest.size() - 2] != "within") return true;
    if (!parseNumber(rest.back(), step.timeoutMs) || step.timeoutMs == 0 || step.timeoutMs > kLongestStepMs)
      return fail(concat({quoted(rest.back()), " is not a time-out in ms (a whole number from 1 to ",
                          std::to_string(kLongestStepMs), ", an hour)"}));
    rest.resize(rest.size() - 2);
    return true;
  }

  // A step's line: its name, then what it takes. Nothing when there is no take for it.
  std::optional<Tokens> stepLine(const Tokens& tokens, StepKind kind, TakeStep& step) {
    step.kind = kind;
    step.line = line_;
    if (!result_.scenario.take) {
      fail(concat({"'", tokens[0], "' is a step of a take: 'at T take' comes first"}));
      return std::nullopt;
    }
    Tokens rest(tokens.begin() + 1, tokens.end());
    if (step.kind != StepKind::pause && !timeout(rest, step)) return std::nullopt;
    return rest;
  }

  bool stepKeys(TakeStep& step, const Tokens& names) {
    ScenarioEvent keys;
    if (!readKeys(keys, names)) return false;
    step.keys = std::move(keys.keys);
    step.keyNames = std::move(keys.keyNames);
    return true;
  }

  void addStep(TakeStep&& step) { result_.scenario.take->steps.push_back(std::move(step)); }

  void chord(const Tokens& tokens) {
    TakeStep step;
    const std::optional<Tokens> rest = stepLine(tokens, StepKind::chord, step);
    if (!rest) return;
    if (rest->empty()) return void(fail("'chord' takes two keys, held together"));
    if (!stepKeys(step, *rest)) return;
    if (step.keys.size() != 2) return void(fail("'chord' takes two keys, held together"));
    if (step.keys[0] == step.keys[1]) return void(fail("'chord' takes two different keys"));
    openedRing_ = ringOpenedBy(step.keys[0], step.keys[1]);
    addStep(std::move(step));
  }

  // A key the stage acts on alone: a menu's key, or the mini-tutorial's skip key.
  static bool tappable(int key) {
    for (const lumaset::Key menuKey : lumaset::menuKeys)
      if (lumaset::virtualKey(menuKey) == key) return true;
    return lumaset::virtualKey(lumaset::kTutorialSkipKey) == key;
  }

  // The most taps a step may ask for: the length of the menu the take's last chord opens, or of
  // the longest menu when the file does not tell.
  std::uint32_t mostTaps() const { return static_cast<std::uint32_t>(openedRing_ ? openedRing_->size() : longestRing()); }

  void tap(const Tokens& tokens) {
    TakeStep step;
    std::optional<Tokens> rest = stepLine(tokens, StepKind::tap, step);
    if (!rest) return;
    static constexpr const char* kTakes = "'tap' takes a key and how many times (1 if left out)";
    if (rest->empty()) return void(fail(kTakes));
    const bool counted = rest->size() > 1 && rest->back().find_first_not_of("0123456789") == std::string_view::npos;
    if (counted) {
      if (!parseNumber(rest->back(), step.count) || step.count == 0 || step.count > mostTaps())
        return void(fail(concat({quoted(rest->back()), " is not how many times (a whole number from 1 to ",
                                 std::to_string(mostTaps()), ", the length of the ",
                                 openedRing_ ? "menu the chord before opens" : "longest menu", ")"})));
      rest->pop_back();
    }
    if (!stepKeys(step, *rest)) return;
    if (step.keys.size() != 1) return void(fail(kTakes));
    if (!tappable(step.keys[0]))
      return void(fail(concat({"'tap' takes a key the stage acts on alone: PRIOR, NEXT or BACK in a menu, or SPACE to "
                               "skip the mini-tutorial; for ", step.keyNames[0], " with another key, use 'chord'"})));
    addStep(std::move(step));
  }

  void pause(const Tokens& tokens) {
    TakeStep step;
    const std::optional<Tokens> rest = stepLine(tokens, StepKind::pause, step);
    if (!rest) return;
    if (rest->size() != 1 || !parseNumber((*rest)[0], step.ms) || step.ms > kLongestStepMs)
      return void(fail(concat({"'pause' takes a time in ms, at most ", std::to_string(kLongestStepMs), " (an hour)"})));
    addStep(std::move(step));
  }

  void ready(const Tokens& tokens) {
    TakeStep step;
    const std::optional<Tokens> rest = stepLine(tokens, StepKind::ready, step);
    if (!rest) return;
    if (!rest->empty()) return void(fail("'ready' takes nothing more but 'within MS'"));
    addStep(std::move(step));
  }

  // The value must be one the menu the take's last chord opens shows, or, when the file does not
  // tell which menu will be open, one some menu shows.
  void pick(const Tokens& tokens) {
    TakeStep step;
    const std::optional<Tokens> rest = stepLine(tokens, StepKind::pick, step);
    if (!rest) return;
    if (rest->size() != 1)
      return void(fail("'pick' takes the value to choose: an hour, a model's number or a model's name"));
    step.value = lineValue((*rest)[0]);
    if (openedRing_ && !openedRing_->find(step.value))
      return void(fail(concat({"the ", lumaset::stage_lines::nameOf(openedRing_->menu()), " menu the chord before opens never shows ",
                               quoted((*rest)[0]), ": it shows ", openedRing_->shown()})));
    if (!anyMenuShows(step.value)) return void(fail(concat({"no menu shows ", quoted((*rest)[0])})));
    addStep(std::move(step));
  }

  void door(const Tokens& tokens) {
    TakeStep step;
    const std::optional<Tokens> rest = stepLine(tokens, StepKind::door, step);
    if (!rest) return;
    std::uint32_t door = 0;
    if (rest->size() != 1 || !parseNumber((*rest)[0], door) || door < 1 || door > lumaset::stage_lines::kDoors)
      return void(fail(concat({"'door' takes a door's number, 1 to ", std::to_string(lumaset::stage_lines::kDoors)})));
    step.door = door;
    addStep(std::move(step));
  }

  ParsedScenario result_;
  std::size_t line_ = 0;
  std::size_t lastInstruction_ = 1;
  std::uint32_t lastTime_ = 0;
  bool seenEvent_ = false;
  bool ran_ = false;
  const MenuRing* openedRing_ = nullptr;  // of the take's last chord, when it opens a menu
};

// UTF-16 text (with its byte-order mark, as Notepad saves "Unicode") as UTF-8; a unit that is no
// character (a lone surrogate) becomes U+FFFD, which no instruction holds and a message escapes.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  auto unit = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  auto put = [&](char32_t c) {
    if (c < 0x80) return out.push_back(static_cast<char>(c));
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      put(0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00));
      at += 2;
    } else {
      put(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
  }
  return out;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

// The lines of a scene, from a text held in memory or read from an open file a block at a time,
// each without its line end (LF, CR LF or a CR alone); a last line without one counts, an empty
// end does not. A byte-order mark at the very start is no part of the first line: a UTF-8 one
// (editors on some systems begin a file with one), or a UTF-16 one, whose text is read whole
// and turned into UTF-8 first.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) { decodeHeld(text); }
  explicit Lines(std::FILE* file) : file_(file) {}

  // The next line; false after the last, or once a read failed (error()).
  bool next(std::string_view& line) {
    if (first_ && file_ != nullptr && readMore() && isUtf16(buffer_)) {
      while (readMore()) {
      }
      decodeHeld(buffer_);
    }
    std::size_t end;
    // A CR at the end of what is held may be the first half of a CR LF.
    while (((end = held().find_first_of("\r\n", at_)) == std::string_view::npos || end + 1 == held().size()) && readMore()) {
    }
    const std::string_view all = held();
    if (at_ >= all.size()) return false;
    if (end == std::string_view::npos) end = all.size();
    line = all.substr(at_, end - at_);
    if (first_ && line.starts_with(kUtf8Mark)) line.remove_prefix(kUtf8Mark.size());
    first_ = false;
    at_ = end + (all.substr(end).starts_with("\r\n") ? 2 : 1);
    return true;
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 65536;

  static bool isUtf16(std::string_view text) {
    return text.starts_with(kUtf16LittleMark) || text.starts_with(kUtf16BigMark);
  }

  // A UTF-16 text becomes the UTF-8 text held, whole.
  void decodeHeld(std::string_view text) {
    if (!isUtf16(text)) return;
    decoded_ = fromUtf16(text.substr(2), text.starts_with(kUtf16BigMark));
    decodedAll_ = true;
    at_ = 0;
  }

  std::string_view held() const {
    if (decodedAll_) return decoded_;
    return file_ != nullptr ? std::string_view(buffer_) : text_;
  }

  // Drops the lines taken and reads the next block; false at the end of the file.
  bool readMore() {
    if (decodedAll_ || file_ == nullptr || error_ != 0 || std::feof(file_)) return false;
    buffer_.erase(0, std::min(at_, buffer_.size()));
    at_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kBlock);
    errno = 0;
    const std::size_t read = std::fread(buffer_.data() + kept, 1, kBlock, file_);
    buffer_.resize(kept + read);
    if (std::ferror(file_) != 0) error_ = errno != 0 ? errno : EIO;
    return read > 0;
  }

  std::string_view text_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::string decoded_;
  bool decodedAll_ = false;
  std::size_t at_ = 0;
  bool first_ = true;
  int error_ = 0;
};

// Every line through the parser, up to kMostErrors faults; with keepEvents false the events of
// each line are dropped as soon as it is read, so that checking a scene of any length needs the
// same memory.
ParsedScenario parseLines(Lines& lines, const std::string& file, bool keepEvents) {
  Parser parser(file);
  std::string_view line;
  while (!parser.full() && lines.next(line)) {
    parser.line(line);
    if (!keepEvents) parser.events().clear();
  }
  parser.finish();
  return parser.take();
}

ParsedScenario unreadable(const std::string& name, const std::string& why) {
  ParsedScenario result;
  result.scenario.file = name;
  result.error = ScenarioError{name, 0, concat({name == kStandardInput ? "cannot read it: " : "cannot read the file: ", why})};
  result.errors.push_back(*result.error);
  return result;
}

std::string reasonOf(int error) {
  switch (error) {
    case ENOENT: return "it does not exist";
    case EACCES: return "permission denied";
    case EISDIR: return "it is a directory";
    case EBADF: return "it is closed";
    default: return std::strerror(error);
  }
}

// The whole text, or the errno of the read that failed.
int readAll(std::FILE* file, std::string& text) {
  char buffer[65536];
  errno = 0;
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  if (std::ferror(file) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Opens a scene file to be read, or says why it cannot be.
File openScene(const std::string& path, ParsedScenario& refused) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    refused = unreadable(path, "it is a directory");
    return nullptr;
  }
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) refused = unreadable(path, reasonOf(errno != 0 ? errno : ENOENT));
  return file;
}

// A checked scene's events, read again line by line as the run asks for them. A press's release
// waits among the pending events until no later line can come before it: the times of the lines
// never go back, so an event no later than the last line's time goes first, and events of equal
// time keep the order of their lines, as in a scene parsed whole.
class StreamedEvents final : public SceneEvents {
 public:
  StreamedEvents(const std::string& file, File open, std::string text)
      : file_(std::move(open)), text_(std::move(text)), lines_(file_ ? Lines(file_.get()) : Lines(text_)), parser_(file) {}

  const ScenarioEvent* next() override {
    while (!ended_ && !due()) readLine();
    if (pending_.empty() || !failure_.empty()) return nullptr;
    std::pop_heap(pending_.begin(), pending_.end(), later);
    current_ = std::move(pending_.back().event);
    pending_.pop_back();
    return &current_;
  }

  std::string failure() const override { return failure_; }

 private:
  struct Pending {
    ScenarioEvent event;
    std::uint64_t order;  // of its making, which is the order of the lines
  };
  static bool later(const Pending& a, const Pending& b) {
    return a.event.timeMs != b.event.timeMs ? a.event.timeMs > b.event.timeMs : a.order > b.order;
  }

  bool due() const { return !pending_.empty() && (parser_.ran() || pending_.front().event.timeMs <= parser_.lastTime()); }

  void readLine() {
    std::string_view line;
    if (!lines_.next(line)) {
      ended_ = true;
      parser_.finish();
      if (lines_.error() != 0) failure_ = concat({parser_.file(), ": cannot read the file on: ", reasonOf(lines_.error())});
    } else {
      parser_.line(line);
    }
    if (parser_.error()) {
      ended_ = true;
      failure_ = concat({"the scene changed while it ran: ", parser_.error()->message()});
      return;
    }
    for (ScenarioEvent& event : parser_.events()) {
      pending_.push_back({std::move(event), made_++});
      std::push_heap(pending_.begin(), pending_.end(), later);
    }
    parser_.events().clear();
  }

  File file_;
  std::string text_;  // standard input, which cannot be read twice
  Lines lines_;
  Parser parser_;
  std::vector<Pending> pending_;  // a heap, the earliest at the front
  std::uint64_t made_ = 0;
  ScenarioEvent current_;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace

ParsedScenario parseScenario(std::string_view text, const std::string& file) {
  Lines lines(text);
  return parseLines(lines, file, true);
}

ParsedScenario loadScenario(const std::string& path) {
  std::string text;
  if (path == "-") {
    if (const int error = readAll(stdin, text); error != 0) return unreadable(kStandardInput, reasonOf(error));
    return parseScenario(text, kStandardInput);
  }
  ParsedScenario refused;
  const File file = openScene(path, refused);
  if (file == nullptr) return refused;
  Lines lines(file.get());
  ParsedScenario parsed = parseLines(lines, path, true);
  if (lines.error() != 0) return unreadable(path, reasonOf(lines.error()));
  return parsed;
}

StreamedScenario streamScenario(const std::string& path) {
  StreamedScenario streamed;
  if (path == "-") {
    std::string text;
    if (const int error = readAll(stdin, text); error != 0) {
      streamed.parsed = unreadable(kStandardInput, reasonOf(error));
      return streamed;
    }
    Lines lines(text);
    streamed.parsed = parseLines(lines, kStandardInput, false);
    if (!streamed.parsed.error) streamed.events = std::make_unique<StreamedEvents>(kStandardInput, nullptr, std::move(text));
    return streamed;
  }
  File file = openScene(path, streamed.parsed);
  if (file == nullptr) return streamed;
  {
    Lines lines(file.get());
    streamed.parsed = parseLines(lines, path, false);
    if (lines.error() != 0) streamed.parsed = unreadable(path, reasonOf(lines.error()));
  }
  if (streamed.parsed.error) return streamed;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    streamed.parsed = unreadable(path, reasonOf(errno));
    return streamed;
  }
  streamed.events = std::make_unique<StreamedEvents>(path, std::move(file), std::string());
  return streamed;
}

const ScenarioEvent* HeldEvents::next() { return at_ < events_.size() ? &events_[at_++] : nullptr; }

std::vector<std::string_view> knownInstructions() { return Parser::namesOf(Parser::instructionTable()); }
std::vector<std::string_view> knownEvents() { return Parser::namesOf(Parser::eventTable()); }
std::vector<std::string_view> knownSettings() { return Parser::namesOf(Parser::settingTable()); }

std::string grammarText(std::span<const GrammarLine> lines, std::size_t indent, std::size_t formWidth,
                        std::size_t width) {
  std::string out;
  for (const GrammarLine& line : lines) {
    std::string row = std::string(indent, ' ') + std::string(line.form);
    const std::size_t column = indent + formWidth;
    row.resize(std::max(row.size() + 1, column), ' ');
    std::size_t at = 0;
    while (at < line.does.size()) {
      // As many words as fit the line; a word longer than the line stands alone.
      std::size_t end = std::min(line.does.size(), at + (width - row.size()));
      if (end < line.does.size()) {
        const std::size_t space = line.does.rfind(' ', end);
        end = space != std::string_view::npos && space > at ? space : line.does.find(' ', end);
        if (end == std::string_view::npos) end = line.does.size();
      }
      out += row + std::string(line.does.substr(at, end - at)) + "\n";
      at = end < line.does.size() ? end + 1 : end;
      row.assign(column, ' ');
    }
  }
  return out;
}

}  // namespace scenes
