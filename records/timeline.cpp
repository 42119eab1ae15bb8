// The readable record of a run: one line for each thing that happened, in virtual time, and a
// summary.
#include <charconv>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "records/record.h"
#include "scenes/stage_line_reader.h"
#include "stage/door_table.h"
#include "stage/main_loop_table.h"
#include "substitute/wire.h"

namespace records {
namespace {

constexpr int kWhoWidth = 11;
// What sets a text on screen apart from the commands around it in the folded timeline.
constexpr std::string_view kScreenMark = ">> ";

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string printableName(const char* name) { return escapedBytes(name, {.alsoEscaped = "\"\\"}); }

std::string argument(const Param& param, const std::string& name) {
  switch (param.letter) {
    case 'i': return std::to_string(param.integer);
    case 'f': return formatNumber(param.real);
    case 'v': return name.empty() ? concat({"$", std::to_string(param.slot)}) : name;
    case 's': return concat({"\"", printableName(param.name.data()), "\""});
    default: return {};
  }
}

// The lane a line belongs to: a script thread, the host or the scenario.
std::string laneName(const TraceEntry& entry) {
  if (entry.kind == TraceEntry::Kind::event) return entry.source;
  return entry.thread == 0 ? "host" : concat({"thread ", std::to_string(entry.thread)});
}

std::string whoColumn(std::string lane) {
  if (lane.size() < kWhoWidth) lane.resize(kWhoWidth, ' ');
  return lane;
}

std::string who(const TraceEntry& entry) { return whoColumn(laneName(entry)); }

std::string what(const TraceEntry& entry) {
  std::string line = describeEntry(entry);
  if (entry.kind == TraceEntry::Kind::command && !entry.effect.empty()) line += "  -> " + entry.effect;
  return line;
}

}  // namespace

std::string timelineText(const TraceEntry& entry) { return who(entry) + what(entry); }

std::string foldedTimelineText(const TraceEntry& entry) {
  std::string text = who(entry);
  if (entry.kind == TraceEntry::Kind::text) text += kScreenMark;
  return text + what(entry);
}

std::string describeEntry(const TraceEntry& entry) {
  switch (entry.kind) {
    case TraceEntry::Kind::command: return describeCommand(entry.bytes, entry.names);
    case TraceEntry::Kind::text:
      return concat({"SCREEN ", entry.text.style, ": ", renderText(entry.text.text, entry.text.number), "  (",
                     entry.text.key, ", ", std::to_string(entry.text.ms), " ms)"});
    case TraceEntry::Kind::event: return entry.what;
    case TraceEntry::Kind::warning: return concat({"WARNING: ", entry.what});
    case TraceEntry::Kind::note: return concat({"note: ", entry.what});
    case TraceEntry::Kind::key: return concat({"key ", keyName(entry.virtualKey), entry.down ? ": down" : ": up"});
    case TraceEntry::Kind::said: {
      if (const std::optional<StageLine> line = readStageLine(entry.what)) return "SAYS " + describeStageLine(*line);
      return "DEBUG OUTPUT: " + entry.what;
    }
  }
  return {};
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    const bool lowNext = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (high && lowNext) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string renderText(std::u16string_view text, std::optional<std::int32_t> number) {
  std::u16string out;
  char16_t open = 0;  // the mark of the emphasis in force
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t close = text[i] == u'~' ? text.find(u'~', i + 1) : std::u16string_view::npos;
    if (close == std::u16string_view::npos) {
      out += text[i];
      continue;
    }
    const std::u16string_view token = text.substr(i + 1, close - i - 1);
    if (token == u"r" || token == u"b") {
      open = token == u"r" ? u'*' : u'_';
      out += open;
    } else if (token == u"h") {
      if (open != 0) out += open;
      open = 0;
    } else if (token == u"1" && number) {
      for (char c : std::to_string(*number)) out += static_cast<char16_t>(c);
    } else {
      out += text.substr(i, close - i + 1);  // a token the host would read otherwise: kept
    }
    i = close;
  }
  return toUtf8(out);
}

std::string describeCommand(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& names) {
  DecodedCommand command;
  std::string error;
  if (!decodeCommand(bytes.data(), bytes.size(), command, error)) return concat({"undecodable command: ", error});
  std::string line(command.info->name);
  line += '(';
  bool first = true;
  for (std::size_t i = 0; i < command.count; ++i) {
    if (command[i].letter == 'z') continue;
    if (!first) line += ", ";
    line += argument(command[i], i < names.size() ? names[i] : std::string());
    first = false;
  }
  return line + ')';
}

namespace {

// Polling loops repeat a few lines over and over (a test, then a wait); the timeline shows such a
// run of blocks once, with a note of how often it came again. Each lane (a script thread, the
// host, the scenario) folds on its own, so that one thread's poll stays folded however the lines
// of the others fall between. A block of up to kLongestFoldedBlock lines folds when it comes
// again at least kFewestFoldedRepeats times right behind itself on its lane; the shortest such
// block is taken, and it folds for as long as it repeats whole.
constexpr std::size_t kLongestFoldedBlock = 32;
constexpr std::size_t kFewestFoldedRepeats = 3;
// Lines held back in all before the oldest is decided with what its lane has shown so far, so
// that a lane that is seldom heard from holds back no other for long.
constexpr std::size_t kMostHeldLines = 512;

// A pass of the stage's main loop starts at its loop-top wait. One in which nothing but waits,
// key reads and spot tests that did not count happened, the doors' spot tests all issued, is
// said in one line.
constexpr std::size_t kDoorSpots = lumaset::door_table::checks::spotTests();
constexpr lumaset::Cmd kSpotTestCommands[] = {lumaset::Cmd::isNearPoint00F5, lumaset::Cmd::isInArea02B3};

bool wanted(const TraceEntry& entry, const TimelineOptions& options) {
  if (entry.timeMs < options.fromMs || entry.timeMs > options.toMs) return false;
  if (options.textsOnly && entry.kind != TraceEntry::Kind::text) return false;
  if (options.thread && entry.thread != *options.thread) return false;
  return options.keys || entry.kind != TraceEntry::Kind::key;
}

// The settings that, made again word for word, change nothing: the main loop sets a frozen clock
// and the weather anew at every test.
constexpr lumaset::Cmd kSettingsKept[] = {lumaset::Cmd::setClock, lumaset::Cmd::lockWeather};

// What a line is to a pass of the main loop: `again` is a kept setting the main loop's lane makes
// again word for word (told apart in take()).
enum class PassRole { loopTop, quiet, spotTest, again, acted };

bool kept(lumaset::Cmd command) {
  for (lumaset::Cmd setting : kSettingsKept)
    if (command == setting) return true;
  return false;
}

struct LineRole {
  PassRole role = PassRole::acted;
  std::optional<lumaset::Cmd> command;
  std::string_view name;  // the command's
  bool spot = false;      // a door spot test, whether it counted or not
};

LineRole passRole(const TraceEntry& entry) {
  if (entry.kind == TraceEntry::Kind::key) return {PassRole::quiet, std::nullopt, {}, false};
  if (entry.kind != TraceEntry::Kind::command) return {};
  DecodedCommand command;
  std::string error;
  if (!decodeCommand(entry.bytes.data(), entry.bytes.size(), command, error)) return {};
  const lumaset::Cmd id = command.info->id;
  const std::string_view name = command.info->name;
  if (id == lumaset::Cmd::wait) return {command[0].integer == lumaset::kLoopTopMs ? PassRole::loopTop : PassRole::quiet, id, name, false};
  for (lumaset::Cmd spot : kSpotTestCommands)
    if (id == spot) return {entry.effect == "no" ? PassRole::spotTest : PassRole::acted, id, name, true};
  return {PassRole::acted, id, name, false};
}

std::string againText(std::size_t count) {
  if (count == 0) return {};
  return concat({"; ", std::to_string(count), count == 1 ? " setting" : " settings", " made again"});
}

std::string passText(unsigned number) {
  return concat({"pass ", std::to_string(number), ": no chord acted; ", std::to_string(kDoorSpots),
                 " door spots, none counted"});
}

// A line a lane folds: where it stands in the timeline and what folds compare.
struct Item {
  std::uint64_t seq;
  std::uint32_t timeMs;
  std::string key;  // the line without its time (a pass without its number)
  std::size_t hash;
  unsigned pass = 0;  // the number of the idle pass the line tells, or 0
  std::string shape;  // a command: its name, with the time and the lane; else ""
};

bool same(const Item& a, const Item& b) { return a.hash == b.hash && a.key == b.key; }
// A script that lays down a table in one step issues one command after another with other
// values; such a run folds like a poll.
bool alike(const Item& a, const Item& b) { return same(a, b) || (!a.shape.empty() && a.shape == b.shape); }

// Said where a lane's fold ended, once it is known whether the block stands right above it.
struct FoldNote {
  std::string lane;
  std::size_t length, repeats;
  std::uint32_t firstMs, untilMs;
  unsigned lastPass;
  bool otherValues;
};

struct Slot {
  enum class State { held, shown, hidden };
  State state = State::held;
  std::string lane;
  std::uint32_t timeMs = 0;
  std::string text;  // who and what
  std::vector<FoldNote> notesBefore;
  std::string shape;
};

}  // namespace

struct TimelineWriter::Folder {
  struct Lane {
    std::string name;
    // The pass in progress: its lines, while nothing but quiet ones came.
    bool inPass = false;
    std::vector<std::pair<std::uint64_t, PassRole>> passLines;
    std::vector<std::uint64_t> spotRun;  // door spot tests that did not count, one after another
    std::size_t passSpots = 0;
    std::size_t passAgain = 0;  // settings the pass in progress made again
    std::size_t again = 0;  // settings made again outside a pass said in one line, not yet told
    std::map<lumaset::Cmd, std::string> lastOf;  // the lane's last line of each command
    unsigned passNumber = 0;  // of the pass in progress, 0 while the lane has tested no door
    // The lines waiting to show whether they start a fold, then the fold in progress.
    std::deque<Item> held;
    std::vector<Item> block;  // the folding block, empty when none folds
    std::vector<Item> repeat;  // the part of the next repeat seen so far
    std::size_t repeats = 0;
    bool otherValues = false;  // some repeat is the block's commands with other values
    std::uint32_t lastRepeatMs = 0;
    unsigned lastPass = 0;
  };

  // The passes of each lane are counted over every line, shown or not, so that a pass has its
  // number whatever the timeline shows: from the loop top before the lane's first door spot test.
  struct PassCounter {
    unsigned passes = 0;  // 0 until the lane tests a door
    bool loopTopSeen = false;
  };

  std::ostream& out;
  std::map<std::string, PassCounter> counters;
  std::deque<Slot> slots;  // from firstSeq on, in the timeline's order
  std::uint64_t firstSeq = 0;
  std::map<std::string, Lane> lanes;
  std::string lastShownLane;
  std::size_t sameLaneShown = 0;  // lines of lastShownLane shown since another lane's

  Slot& slot(std::uint64_t seq) { return slots[static_cast<std::size_t>(seq - firstSeq)]; }
  Item itemOf(std::uint64_t seq, unsigned pass = 0) {
    const Slot& s = slot(seq);
    std::string key = pass == 0 ? s.text : concat({s.lane, " idle pass"});
    const std::size_t hash = std::hash<std::string>{}(key);
    return {seq, s.timeMs, std::move(key), hash, pass, s.shape};
  }

  void count(const std::string& lane, const LineRole& line) {
    PassCounter& counter = counters[lane];
    if (line.role == PassRole::loopTop) {
      counter.loopTopSeen = true;
      if (counter.passes != 0) ++counter.passes;
    }
    if (line.spot && counter.passes == 0 && counter.loopTopSeen) counter.passes = 1;
  }

  void take(std::string lane, std::uint32_t timeMs, std::string text, LineRole line) {
    const std::uint64_t seq = firstSeq + slots.size();
    Lane& state = lanes[lane];
    if (state.name.empty()) state.name = lane;
    PassRole role = line.role;
    if (role == PassRole::acted && line.command && kept(*line.command)) {
      std::string& last = state.lastOf[*line.command];
      if (counters[state.name].passes != 0 && last == text) role = PassRole::again;
      last = text;
    }
    std::string shape = line.name.empty() ? std::string() : concat({lane, " ", formatTime(timeMs), " ", line.name});
    slots.push_back({Slot::State::held, std::move(lane), timeMs, std::move(text), {}, std::move(shape)});
    if (state.inPass && role != PassRole::loopTop && role != PassRole::acted) {
      state.passLines.push_back({seq, role});
      if (role == PassRole::spotTest) ++state.passSpots;
      if (role == PassRole::again) ++state.passAgain;
    } else {
      if (state.inPass) endPass(state, role == PassRole::loopTop);
      if (role == PassRole::loopTop) {
        endSpotRun(state);
        state.passNumber = counters[state.name].passes;
        state.inPass = true;
        state.passLines = {{seq, role}};
        state.passSpots = 0;
        state.passAgain = 0;
      } else {
        route(state, seq, role);
      }
    }
    while (slots.size() > kMostHeldLines) decideOldest();
    flush();
  }

  // A pass that ran up to the next loop top with every door tested and none counted is said in
  // one line, in place of its loop-top wait; any other goes on line by line, its loop-top wait
  // named by the pass.
  void endPass(Lane& state, bool reachedLoopTop) {
    state.inPass = false;
    const bool idle = reachedLoopTop && state.passSpots == kDoorSpots;
    const unsigned number = state.passNumber != 0 ? state.passNumber : std::min(counters[state.name].passes, 1u);
    Slot& top = slot(state.passLines.front().first);
    if (!idle) {
      state.passAgain = 0;  // counted again as they go on
      if (number != 0) top.text = concat({whoColumn(top.lane), "pass ", std::to_string(number), ": ", top.text.substr(kWhoWidth)});
      for (const auto& [seq, role] : state.passLines) route(state, seq, role);
      return;
    }
    top.text = whoColumn(top.lane) + passText(number) + againText(state.passAgain);
    for (std::size_t i = 1; i < state.passLines.size(); ++i) slot(state.passLines[i].first).state = Slot::State::hidden;
    fold(state, itemOf(state.passLines.front().first, number));
  }

  // Door spot tests that did not count, one after another, are said in one line.
  // A setting made again is counted into the next line that tells door spots.
  void route(Lane& state, std::uint64_t seq, PassRole role) {
    if (role == PassRole::spotTest) {
      state.spotRun.push_back(seq);
      return;
    }
    if (role == PassRole::again) {
      slot(seq).state = Slot::State::hidden;
      ++state.again;
      return;
    }
    endSpotRun(state);
    fold(state, itemOf(seq));
  }

  void endSpotRun(Lane& state) {
    if (state.spotRun.empty()) return;
    const std::vector<std::uint64_t> run = std::move(state.spotRun);
    state.spotRun.clear();
    if (run.size() > 1) {
      Slot& first = slot(run.front());
      first.text = concat({whoColumn(first.lane), std::to_string(run.size()), " door spots, none counted",
                           againText(std::exchange(state.again, 0))});
      for (std::size_t i = 1; i < run.size(); ++i) slot(run[i]).state = Slot::State::hidden;
    }
    fold(state, itemOf(run.front()));
  }

  void fold(Lane& state, Item item) {
    if (state.block.empty()) {
      state.held.push_back(std::move(item));
      decide(state, false);
      return;
    }
    if (alike(item, state.block[state.repeat.size()])) {
      state.repeat.push_back(std::move(item));
      if (state.repeat.size() < state.block.size()) return;
      for (std::size_t i = 0; i < state.repeat.size(); ++i) {
        slot(state.repeat[i].seq).state = Slot::State::hidden;
        if (!same(state.repeat[i], state.block[i])) state.otherValues = true;
      }
      ++state.repeats;
      state.lastRepeatMs = state.repeat.back().timeMs;
      state.lastPass = state.repeat.back().pass;
      state.repeat.clear();
      return;
    }
    endFold(state, &slot(state.repeat.empty() ? item.seq : state.repeat.front().seq));
    state.held.push_back(std::move(item));
    decide(state, false);
  }

  // The note goes before `before` (at the end when null); the repeat cut short goes back to be
  // looked at again, shown unless it folds anew.
  void endFold(Lane& state, Slot* before) {
    FoldNote note{state.name, state.block.size(), state.repeats, state.block.front().timeMs, state.lastRepeatMs,
                  state.lastPass, state.otherValues};
    if (before) {
      before->notesBefore.push_back(std::move(note));
    } else {
      slots.push_back({Slot::State::hidden, state.name, state.lastRepeatMs, {}, {std::move(note)}, {}});  // a note alone
    }
    state.block.clear();
    for (auto it = state.repeat.rbegin(); it != state.repeat.rend(); ++it) state.held.push_front(std::move(*it));
    state.repeat.clear();
  }

  // How many times the block of `length` held lines at the front stands again right behind
  // itself, counting to kFewestFoldedRepeats at most; nullopt while the lines held cannot tell
  // yet and more may come.
  static std::optional<std::size_t> repeatsOf(const Lane& state, std::size_t length, bool all) {
    std::size_t found = 0;
    for (std::size_t next = length; found < kFewestFoldedRepeats; next += length, ++found) {
      for (std::size_t i = 0; i < length; ++i) {
        if (next + i >= state.held.size()) return all ? std::optional<std::size_t>(found) : std::nullopt;
        if (!alike(state.held[next + i], state.held[i])) return found;
      }
    }
    return found;
  }

  // Shows the held lines that start no fold, and starts the fold of the shortest block that
  // repeats; stops at a line that cannot be told yet, unless `all`.
  void decide(Lane& state, bool all) {
    while (state.block.empty() && !state.held.empty()) {
      std::size_t length = 0;
      for (std::size_t candidate = 1; candidate <= kLongestFoldedBlock && length == 0; ++candidate) {
        const std::optional<std::size_t> found = repeatsOf(state, candidate, all);
        if (!found) return;
        if (*found >= kFewestFoldedRepeats) length = candidate;
      }
      if (length == 0) {
        slot(state.held.front().seq).state = Slot::State::shown;
        state.held.pop_front();
        continue;
      }
      startFold(state, length);
    }
  }

  void startFold(Lane& state, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) slot(state.held[i].seq).state = Slot::State::shown;
    const std::size_t seen = length * (kFewestFoldedRepeats + 1);
    for (std::size_t i = length; i < seen; ++i) slot(state.held[i].seq).state = Slot::State::hidden;
    state.block.assign(state.held.begin(), state.held.begin() + static_cast<std::ptrdiff_t>(length));
    state.repeats = kFewestFoldedRepeats;
    state.otherValues = false;
    for (std::size_t i = length; i < seen; ++i)
      if (!same(state.held[i], state.held[i % length])) state.otherValues = true;
    state.lastRepeatMs = state.held[seen - 1].timeMs;
    state.lastPass = state.held[seen - 1].pass;
    std::deque<Item> rest(state.held.begin() + static_cast<std::ptrdiff_t>(seen), state.held.end());
    state.held.clear();
    for (Item& item : rest) fold(state, std::move(item));
  }

  // Too much is held: the lane of the oldest held line decides it with what it has: ends the pass
  // or the run of spot tests it begins, or the fold whose repeat it begins, or shows it.
  void decideOldest() {
    const std::uint64_t front = firstSeq;
    Lane& state = lanes[slots.front().lane];
    if (state.inPass && state.passLines.front().first == front) {
      endPass(state, false);
    } else if (!state.spotRun.empty() && state.spotRun.front() == front) {
      endSpotRun(state);
    } else if (!state.repeat.empty() && state.repeat.front().seq == front) {
      endFold(state, &slot(front));
    }
    if (slots.front().state == Slot::State::held && !state.held.empty() && state.held.front().seq == front) decide(state, true);
    flush();
  }

  void writeNote(const FoldNote& note) {
    const bool above = note.lane == lastShownLane && sameLaneShown >= note.length;
    std::string what = note.length == 1 ? "the line" : concat({"the ", std::to_string(note.length), " lines"});
    what = above ? concat({what, " above"})
                 : concat({note.lane, ": ", what, note.length == 1 ? " of " : " from ", formatTime(note.firstMs)});
    out << "           ... " << what << " again " << note.repeats << (note.repeats == 1 ? " time" : " times");
    if (note.otherValues) out << " with other values";
    if (note.lastPass != 0) out << " (to pass " << note.lastPass << ")";
    out << ", until " << formatTime(note.untilMs) << '\n';
    lastShownLane.clear();  // the note stands between
  }

  void write(const Slot& s) {
    out << formatTime(s.timeMs) << "  " << s.text << '\n';
    if (s.lane == lastShownLane) {
      ++sameLaneShown;
      return;
    }
    lastShownLane = s.lane;
    sameLaneShown = 1;
  }

  void flush() {
    while (!slots.empty() && slots.front().state != Slot::State::held) {
      const Slot& s = slots.front();
      for (const FoldNote& note : s.notesBefore) writeNote(note);
      if (s.state == Slot::State::shown) write(s);
      slots.pop_front();
      ++firstSeq;
    }
  }

  void finish() {
    for (auto& [name, state] : lanes) {
      if (state.inPass) endPass(state, false);
      endSpotRun(state);
      for (;;) {
        decide(state, true);
        if (state.block.empty()) break;
        endFold(state, nullptr);
      }
    }
    flush();
  }
};

TimelineWriter::TimelineWriter(std::ostream& out, TimelineOptions options)
    : options_(options), folder_(std::make_unique<Folder>(Folder{out, {}, {}, 0, {}, {}, 0})), out_(out) {}

TimelineWriter::~TimelineWriter() = default;

void TimelineWriter::take(const TraceEntry& entry) {
  if (options_.all) {
    if (wanted(entry, options_)) out_ << formatTime(entry.timeMs) << "  " << timelineText(entry) << '\n';
    return;
  }
  const LineRole role = passRole(entry);
  std::string lane = laneName(entry);
  folder_->count(lane, role);
  if (!wanted(entry, options_)) return;
  folder_->take(std::move(lane), entry.timeMs, foldedTimelineText(entry), role);
}

void TimelineWriter::finish() {
  if (!options_.all) folder_->finish();
}

void writeTimeline(const std::vector<TraceEntry>& entries, std::ostream& out) {
  TimelineWriter writer(out, TimelineOptions{true, 0, UINT32_MAX, std::nullopt, false});
  for (const TraceEntry& entry : entries) writer.take(entry);
  writer.finish();
}

void writeSummary(const RunResult& result, std::ostream& out) {
  out << "== summary\n";
  out << "virtual time run   " << formatTime(result.endMs);
  if (result.frameMs != 0) out << " (" << result.endMs / result.frameMs << " frames of " << result.frameMs << " ms)";
  out << '\n';
  out << "commands executed  " << result.commands << '\n';
  out << "texts shown        " << result.texts << '\n';
  out << "threads seen       ";
  for (std::size_t i = 0; i < result.threads.size(); ++i) {
    out << (i == 0 ? "" : ", ") << result.threads[i].id;
    if (!result.threads[i].name.empty()) out << ' ' << result.threads[i].name;
  }
  if (result.threadIds.size() > result.threads.size()) out << ", ... (" << result.threadIds.size() << " in all)";
  out << (result.threads.empty() ? "none\n" : "\n");
  out << "warnings           " << result.warningCount << '\n';
  for (const Warning& warning : result.warnings) out << "  " << formatTime(warning.timeMs) << "  " << warning.message << '\n';
  if (result.warningCount > result.warnings.size())
    out << "  ... and " << result.warningCount - result.warnings.size() << " more, each in the timeline\n";
  out << "notes              " << result.noteCount;
  out << (result.noteCount == 0 ? "\n" : "  (deletes of what was already gone, as the stage does; each in the timeline)\n");
  out << "missed presses     " << result.missedPressCount << '\n';
  for (const std::string& missed : result.missedPresses) out << "  " << missed << '\n';
  if (result.missedPressCount > result.missedPresses.size())
    out << "  ... and " << result.missedPressCount - result.missedPresses.size() << " more, each in the timeline\n";
  if (result.hadTake) out << "take               " << (result.takeFinished ? "done" : concat({"stopped: ", result.takeFailure})) << '\n';
  out << "failure            " << (result.failed ? result.failure : "none") << '\n';
  if (!result.outputFailure.empty()) out << "output failed      " << result.outputFailure << '\n';
}

}  // namespace records
