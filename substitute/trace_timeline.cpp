// The readable record of a run: one line for each thing that happened, in virtual time, and a
// summary.
#include <charconv>
#include <cstdio>

#include "substitute/scenario.h"

namespace substitute {
namespace {

// "thread 123" takes ten characters, which leaves one space before the text.
constexpr int kWhoWidth = 11;

// Takes code points that are not surrogates; toUtf8 has replaced lone ones by then. The lead byte
// tells the length and each later byte carries six bits: U+00E9 gives C3 A9, U+20AC gives E2 82
// AC.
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

// Reads up to the terminating zero. Quotes and backslashes are escaped as well, so the quoted name
// can be read back without doubt: a quote becomes \x22.
std::string printableName(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    // Where char is signed, a byte from 0x80 up would be negative and print with extra F digits;
    // unsigned, it gives two.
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

std::string argument(const Param& param) {
  switch (param.letter) {
    case 'i': return std::to_string(param.integer);
    case 'f': return formatNumber(param.real);
    // Shows the slot, as in $5, not the value the variable holds.
    case 'v': return concat({"$", std::to_string(param.slot)});
    case 's': return concat({"\"", printableName(param.name.data()), "\""});
    default: return {};
  }
}

// Events name their source, commands and screen texts their thread. Short names are padded to the
// column, longer ones are not cut.
std::string who(const TraceEntry& entry) {
  std::string text = entry.kind == TraceEntry::Kind::event ? entry.source : concat({"thread ", std::to_string(entry.thread)});
  if (text.size() < kWhoWidth) text.resize(kWhoWidth, ' ');
  return text;
}

// The effect follows only a command and only if the world's words were built.
std::string what(const TraceEntry& entry) {
  std::string line = describeEntry(entry);
  if (entry.kind == TraceEntry::Kind::command && !entry.effect.empty()) line += "  -> " + entry.effect;
  return line;
}

}  // namespace

// Commands are decoded again from their recorded bytes; a screen text shows its rendered form,
// then its key and duration.
std::string describeEntry(const TraceEntry& entry) {
  switch (entry.kind) {
    case TraceEntry::Kind::command: return describeCommand(entry.bytes);
    case TraceEntry::Kind::text:
      return concat({"SCREEN ", entry.text.style, ": ", renderText(entry.text.text, entry.text.number), "  (",
                     entry.text.key, ", ", std::to_string(entry.text.ms), " ms)"});
    case TraceEntry::Kind::event: return entry.what;
  }
  return {};
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    // The bound is tested first, so a high surrogate at the very end counts as a lone one.
    const bool lowNext = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (high && lowNext) {
      // The increment also consumes the low half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    appendUtf8(out, c);
  }
  return out;
}

// Gives the shortest digits that read back as the same float, so 0.1f prints as 0.1.
std::string formatNumber(float value) {
  // Negative zero compares equal too, and so loses its sign.
  if (value == 0.0f) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero; the end pointer sets the length.
  return std::string(text, result.ptr);
}

// Minutes are not carried into hours: 3723004 ms reads 62:03.004.
std::string formatTime(std::uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u.%03u", static_cast<unsigned>(ms / 60000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return text;
}

// Turns the colour marks into plain ones: "~r~Stop~h~ now" becomes "*Stop* now", and ~1~ becomes
// the number if there is one. Without a number that token is kept as written.
std::string renderText(std::u16string_view text, std::optional<std::int32_t> number) {
  std::u16string out;
  char16_t open = 0;  // the mark of the emphasis in force
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A tilde with no partner is ordinary text and copied like any other character.
    const std::size_t close = text[i] == u'~' ? text.find(u'~', i + 1) : std::u16string_view::npos;
    if (close == std::u16string_view::npos) {
      out += text[i];
      continue;
    }
    const std::u16string_view token = text.substr(i + 1, close - i - 1);
    if (token == u"r" || token == u"b") {
      // A second colour replaces the first without closing it, so "~r~A~b~B~h~" gives "*A_B_".
      open = token == u"r" ? u'*' : u'_';
      out += open;
    } else if (token == u"h") {
      // With no emphasis in force the token simply disappears.
      if (open != 0) out += open;
      open = 0;
    } else if (token == u"1" && number) {
      for (char c : std::to_string(*number)) out += static_cast<char16_t>(c);
    } else {
      out += text.substr(i, close - i + 1);  // a token the host would read otherwise: kept
    }
    // The loop's own increment then steps past the closing tilde.
    i = close;
  }
  return toUtf8(out);
}

// Bytes that don't decode give a line with the error, so one bad command does not stop the
// timeline.
std::string describeCommand(const std::vector<std::uint8_t>& bytes) {
  DecodedCommand command;
  std::string error;
  if (!decodeCommand(bytes.data(), bytes.size(), command, error)) return concat({"undecodable command: ", error});
  std::string line(command.info->name);
  line += '(';
  bool first = true;
  for (std::size_t i = 0; i < command.count; ++i) {
    // Skipped before the comma is written; the separator goes by what was printed, not by the
    // index.
    if (command[i].letter == 'z') continue;
    if (!first) line += ", ";
    line += argument(command[i]);
    first = false;
  }
  return line + ')';
}

namespace {

// Polling loops repeat a few lines over and over (a test, then a wait); the timeline shows such a
// run of blocks once, with a note of how often it came again.
constexpr std::size_t kLongestFoldedBlock = 32;
// Repeats are counted beyond the first showing, so a block has to stand four times in a row to be
// folded.
constexpr std::size_t kFewestFoldedRepeats = 3;

// The time is kept apart so that lines which differ only in time compare equal.
struct TimelineLine {
  std::uint32_t timeMs;
  std::string text;  // who and what, without the time
};

// How many times the block of `length` lines at `start` stands again right behind itself.
std::size_t repeatsOf(const std::vector<TimelineLine>& lines, std::size_t start, std::size_t length) {
  std::size_t repeats = 0;
  // Only whole blocks count: for A B A B A B A and length 2 the answer is 2, the last A being half
  // a block.
  for (std::size_t next = start + length; next + length <= lines.size(); next += length) {
    for (std::size_t i = 0; i < length; ++i)
      if (lines[next + i].text != lines[start + i].text) return repeats;
    ++repeats;
  }
  return repeats;
}

}  // namespace

// The lines are built in full first, because folding has to look ahead. At each position the block
// there is printed once and its repeats are skipped.
void writeTimeline(const std::vector<TraceEntry>& entries, std::ostream& out) {
  std::vector<TimelineLine> lines;
  lines.reserve(entries.size());
  for (const TraceEntry& entry : entries) lines.push_back({entry.timeMs, who(entry) + what(entry)});
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t length = 1;
    std::size_t repeats = 0;
    // The shortest block that repeats often enough wins. For test, wait, four times over, length 1
    // finds nothing and length 2 finds 3 repeats: two lines are printed and six folded.
    for (std::size_t candidate = 1; candidate <= kLongestFoldedBlock && repeats == 0; ++candidate) {
      const std::size_t found = repeatsOf(lines, at, candidate);
      if (found >= kFewestFoldedRepeats) {
        length = candidate;
        repeats = found;
      }
    }
    for (std::size_t i = 0; i < length; ++i) out << formatTime(lines[at + i].timeMs) << "  " << lines[at + i].text << '\n';
    at += length;
    // Without repeats length is still 1, so exactly one line was printed and the loop moves on.
    if (repeats == 0) continue;
    // Skipping first makes lines[at - 1] the last folded line, whose time the note gives.
    at += length * repeats;
    out << "           ... " << (length == 1 ? "the line above" : "the " + std::to_string(length) + " lines above")
        << " again " << repeats << (repeats == 1 ? " time" : " times") << ", until " << formatTime(lines[at - 1].timeMs)
        << '\n';
  }
}

void writeSummary(const RunResult& result, std::ostream& out) {
  out << "== summary\n";
  out << "virtual time run   " << formatTime(result.endMs);
  // A frame length of 0 would divide by zero, so the frame count is left out then. An unfinished
  // frame is rounded away.
  if (result.frameMs != 0) out << " (" << result.endMs / result.frameMs << " frames of " << result.frameMs << " ms)";
  out << '\n';
  out << "commands executed  " << result.commands << '\n';
  out << "texts shown        " << result.texts << '\n';
  out << "threads seen       ";
  for (std::size_t i = 0; i < result.threads.size(); ++i) {
    out << (i == 0 ? "" : ", ") << result.threads[i].id;
    if (!result.threads[i].name.empty()) out << ' ' << result.threads[i].name;
  }
  out << (result.threads.empty() ? "none\n" : "\n");
  out << "warnings           " << result.warnings.size() << '\n';
  for (const Warning& warning : result.warnings) out << "  " << formatTime(warning.timeMs) << "  " << warning.message << '\n';
  out << "failure            " << (result.failed ? result.failure : "none") << '\n';
}

}  // namespace substitute
