#pragma once
// What the two programs that play scenarios share on their command lines: lumaset-sim natively
// and the fake host lumaset-host under Wine read their numbers and times alike, and refuse alike,
// before anything runs, a set of files of which one would overwrite another.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scenes {

// A whole number from `least` to `most`, written in decimal digits and nothing else: "3x",
// "1e3", "+3", " 3", "0x10" and "" are none, and neither is a number beyond `most` however many
// digits it takes ("4294967297" is not 1).
std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most);

// A time on the command line: milliseconds, or minutes and seconds as the timeline writes them
// ("01:05.120", "1:05"), up to the last virtual time.
std::optional<std::uint32_t> parseTime(std::string_view text);

// A file a run reads or writes, by the option that names it ("--trace", or "SCENARIO" for the
// scenario).
struct RunFile {
  std::string option;
  std::string path;
};

// Why the run must not start, or "" when it may: an output named by an empty name, or one that
// is the scenario's own file or another output's (the same name, a hard or symbolic link to it:
// compared by device and inode, so every spelling of a path is caught). Only ordinary files can
// be overwritten, so "/dev/null" may stand for several outputs. The scenario is nullopt for none
// (the built-in demo), "-" for standard input. Outputs not named have an empty option.
std::string refusedFiles(const std::optional<RunFile>& scenario, const std::vector<RunFile>& outputs);

// The exit status a shell reports for a program that a closed pipe ended (128 + SIGPIPE), which
// the tools give where the system has no such signal.
inline constexpr int kClosedPipeStatus = 141;

}  // namespace scenes
