// The tools' shared reading of numbers, times and the files of a run.
#include "scenes/command_line.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "scenes/scene.h"

namespace scenes {

std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most) {
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least || value > most)
    return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parseTime(std::string_view text) {
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint32_t>::max();
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto ms = parseWholeNumber(text, 0, kLast);
    return ms ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*ms)) : std::nullopt;
  }
  // Minutes, two digits of seconds below 60, and optionally three digits of milliseconds.
  const std::string_view rest = text.substr(colon + 1);
  const std::size_t dot = rest.find('.');
  const std::string_view seconds = rest.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "000" : rest.substr(dot + 1);
  const auto minutes = parseWholeNumber(text.substr(0, colon), 0, kLast / 60000);
  const auto wholeSeconds = seconds.size() == 2 ? parseWholeNumber(seconds, 0, 59) : std::nullopt;
  const auto ms = fraction.size() == 3 ? parseWholeNumber(fraction, 0, 999) : std::nullopt;
  if (!minutes || !wholeSeconds || !ms) return std::nullopt;
  const std::uint64_t total = *minutes * 60000 + *wholeSeconds * 1000 + *ms;
  if (total > kLast) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

namespace {

namespace fs = std::filesystem;

bool ordinaryFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Whether writing the one would change the other: the same ordinary file by device and inode,
// or, while neither exists yet, the same path once "." and ".." and links are resolved.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (ordinaryFile(a) && ordinaryFile(b)) return fs::equivalent(a, b, error);
  if (fs::exists(a, error) || fs::exists(b, error)) return false;
  const fs::path first = fs::weakly_canonical(fs::absolute(a, error), error);
  if (error) return false;
  const fs::path second = fs::weakly_canonical(fs::absolute(b, error), error);
  return !error && first == second;
}

// The file the scenario is read from, where the system can name it: standard input by its
// name on systems that have one.
std::string scenarioFile(const std::string& path) { return path == "-" ? "/dev/stdin" : path; }

std::string quotedPath(const std::string& path) { return concat({"'", path, "'"}); }

}  // namespace

std::string refusedFiles(const std::optional<RunFile>& scenario, const std::vector<RunFile>& outputs) {
  if (scenario && scenario->path.empty()) return concat({scenario->option, ": the file name is empty"});
  for (const RunFile& output : outputs)
    if (!output.option.empty() && output.path.empty()) return concat({output.option, ": the file name is empty"});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const RunFile& output = outputs[i];
    if (output.option.empty()) continue;
    if (scenario && ordinaryFile(output.path) && ordinaryFile(scenarioFile(scenario->path)) &&
        sameFile(scenarioFile(scenario->path), output.path))
      return concat({output.option, " ", quotedPath(output.path), " is the scenario's own file (",
                     scenario->path == "-" ? kStandardInput : quotedPath(scenario->path), "): it would be overwritten"});
    for (std::size_t j = 0; j < i; ++j) {
      const RunFile& other = outputs[j];
      if (other.option.empty() || !sameFile(other.path, output.path)) continue;
      return concat({other.option, " and ", output.option, " name the same file (", quotedPath(other.path), ", ",
                     quotedPath(output.path), ")"});
    }
  }
  return {};
}

}  // namespace scenes
