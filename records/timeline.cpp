// The readable record of a run: one line for each thing that happened, in virtual time, and a
// summary.
#include <charconv>
#include <cstdio>
#include <deque>
#include <functional>

#include "records/record.h"
#include "scenes/stage_line_reader.h"

namespace records {
namespace {

constexpr int kWhoWidth = 11;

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

std::string printableName(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out += *c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}

std::string argument(const Param& param, const std::string& name) {
  switch (param.letter) {
    case 'i': return std::to_string(param.integer);
    case 'f': return formatNumber(param.real);
    case 'v': return name.empty() ? concat({"$", std::to_string(param.slot)}) : name;
    case 's': return concat({"\"", printableName(param.name.data()), "\""});
    default: return {};
  }
}

std::string who(const TraceEntry& entry) {
  std::string text = entry.kind == TraceEntry::Kind::event ? entry.source : concat({"thread ", std::to_string(entry.thread)});
  if (entry.kind == TraceEntry::Kind::command && entry.thread == 0) text = "host";
  if (text.size() < kWhoWidth) text.resize(kWhoWidth, ' ');
  return text;
}

std::string what(const TraceEntry& entry) {
  std::string line = describeEntry(entry);
  if (entry.kind == TraceEntry::Kind::command && !entry.effect.empty()) line += "  -> " + entry.effect;
  return line;
}

}  // namespace

std::string describeEntry(const TraceEntry& entry) {
  switch (entry.kind) {
    case TraceEntry::Kind::command: return describeCommand(entry.bytes, entry.names);
    case TraceEntry::Kind::text:
      return concat({"SCREEN ", entry.text.style, ": ", renderText(entry.text.text, entry.text.number), "  (",
                     entry.text.key, ", ", std::to_string(entry.text.ms), " ms)"});
    case TraceEntry::Kind::event: return entry.what;
    case TraceEntry::Kind::warning: return concat({"WARNING: ", entry.what});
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
// run of blocks once, with a note of how often it came again. A block of up to
// kLongestFoldedBlock lines folds when it comes again at least kFewestFoldedRepeats times right
// behind itself; the shortest such block is taken, and it folds for as long as it repeats whole.
constexpr std::size_t kLongestFoldedBlock = 32;
constexpr std::size_t kFewestFoldedRepeats = 3;
// Lines held back before the first of them is known not to start a fold.
constexpr std::size_t kLookAhead = kLongestFoldedBlock * (kFewestFoldedRepeats + 1);

struct TimelineLine {
  std::uint32_t timeMs;
  std::string text;  // who and what, without the time
  std::size_t hash;  // of the text, to tell most lines apart at a glance
};

bool same(const TimelineLine& a, const TimelineLine& b) { return a.hash == b.hash && a.text == b.text; }

bool wanted(const TraceEntry& entry, const TimelineOptions& options) {
  if (entry.timeMs < options.fromMs || entry.timeMs > options.toMs) return false;
  if (options.textsOnly && entry.kind != TraceEntry::Kind::text) return false;
  if (options.thread && entry.thread != *options.thread) return false;
  return options.keys || entry.kind != TraceEntry::Kind::key;
}

std::string foldNote(std::size_t length, std::size_t repeats, std::uint32_t untilMs) {
  return concat({"           ... ", length == 1 ? "the line above" : concat({"the ", std::to_string(length), " lines above"}),
                 " again ", std::to_string(repeats), repeats == 1 ? " time" : " times", ", until ", formatTime(untilMs)});
}

}  // namespace

// Lines wait in `held` until kLookAhead of them show whether the first starts a fold. While a
// block folds, only the repeat in progress is held.
struct TimelineWriter::Folder {
  std::ostream& out;
  std::deque<TimelineLine> held;
  std::vector<TimelineLine> block;  // the folding block, empty when none folds
  std::vector<TimelineLine> repeat;  // the part of the next repeat seen so far
  std::size_t repeats = 0;
  std::uint32_t lastRepeatMs = 0;

  void write(const TimelineLine& line) { out << formatTime(line.timeMs) << "  " << line.text << '\n'; }

  void push(TimelineLine line) {
    if (block.empty()) {
      held.push_back(std::move(line));
      drain(false);
      return;
    }
    if (same(line, block[repeat.size()])) {
      repeat.push_back(std::move(line));
      if (repeat.size() < block.size()) return;
      ++repeats;
      lastRepeatMs = repeat.back().timeMs;
      repeat.clear();
      return;
    }
    endFold();
    held.push_back(std::move(line));
    drain(false);
  }

  // The repeat cut short goes back to be looked at again.
  void endFold() {
    out << foldNote(block.size(), repeats, lastRepeatMs) << '\n';
    block.clear();
    for (auto it = repeat.rbegin(); it != repeat.rend(); ++it) held.push_front(std::move(*it));
    repeat.clear();
  }

  // How many times the block of `length` held lines at the front stands again right behind itself,
  // counting to kFewestFoldedRepeats at most.
  std::size_t repeatsOf(std::size_t length) const {
    std::size_t found = 0;
    for (std::size_t next = length; next + length <= held.size() && found < kFewestFoldedRepeats; next += length) {
      for (std::size_t i = 0; i < length; ++i)
        if (!same(held[next + i], held[i])) return found;
      ++found;
    }
    return found;
  }

  void drain(bool all) {
    while (block.empty() && !held.empty() && (all || held.size() >= kLookAhead)) {
      std::size_t length = 0;
      for (std::size_t candidate = 1; candidate <= kLongestFoldedBlock && length == 0; ++candidate)
        if (repeatsOf(candidate) >= kFewestFoldedRepeats) length = candidate;
      if (length == 0) {
        write(held.front());
        held.pop_front();
        continue;
      }
      startFold(length);
    }
  }

  void startFold(std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) write(held[i]);
    block.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(length));
    const std::size_t seen = length * (kFewestFoldedRepeats + 1);
    repeats = kFewestFoldedRepeats;
    lastRepeatMs = held[seen - 1].timeMs;
    std::deque<TimelineLine> rest(held.begin() + static_cast<std::ptrdiff_t>(seen), held.end());
    held.clear();
    for (TimelineLine& line : rest) push(std::move(line));
  }

  void finish() {
    for (;;) {
      drain(true);
      if (block.empty()) return;
      endFold();
    }
  }
};

TimelineWriter::TimelineWriter(std::ostream& out, TimelineOptions options)
    : options_(options), folder_(std::make_unique<Folder>(Folder{out, {}, {}, {}, 0, 0})) {}

TimelineWriter::~TimelineWriter() = default;

void TimelineWriter::take(const TraceEntry& entry) {
  if (!wanted(entry, options_)) return;
  std::string text = who(entry) + what(entry);
  const std::size_t hash = std::hash<std::string>{}(text);
  folder_->push({entry.timeMs, std::move(text), hash});
}

void TimelineWriter::finish() { folder_->finish(); }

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
  out << "missed presses     " << result.missedPressCount << '\n';
  for (const std::string& missed : result.missedPresses) out << "  " << missed << '\n';
  if (result.missedPressCount > result.missedPresses.size())
    out << "  ... and " << result.missedPressCount - result.missedPresses.size() << " more, each in the timeline\n";
  if (result.hadTake) out << "take               " << (result.takeFinished ? "done" : concat({"stopped: ", result.takeFailure})) << '\n';
  out << "failure            " << (result.failed ? result.failure : "none") << '\n';
  if (!result.outputFailure.empty()) out << "output failed      " << result.outputFailure << '\n';
}

}  // namespace records
