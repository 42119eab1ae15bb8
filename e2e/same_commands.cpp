// lumaset-same-commands: whether two traces of one take hold the same commands in the same order,
// one run in virtual time (the simulator) and one in real time (the fake host, its keys pressed
// by lumaset-takes.exe). Their times differ, and so does how often the stage went round while it
// waited: a pass more or less before a held chord was acted on, a zero wait more or less in a menu
// before its key came. So each script thread's commands are compared with every run of the same
// block of commands repeated back to back counted once (a block of up to kLongestBlock commands:
// a whole pass of the main loop, its 45 door tests included). Anything the stage did once, and
// every difference of a value, still shows. The two runs end at the same virtual time, but the
// simulator's ends where a stopped take stops it: either may end a little further into its last
// pass, up to kLastPassTail commands (fewer than one pass of the main loop) after the other.
//
//   lumaset-same-commands EXPECTED.jsonl ACTUAL.jsonl
//
// Exit status 0 the same, 1 a difference (the first one is shown, with what stands around it),
// 2 a trace that cannot be read or holds no command.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLongestBlock = 256;
constexpr std::size_t kLastPassTail = 64;

struct Trace {
  std::map<int, std::vector<int>> commands;  // by thread: each command's bytes, interned
  std::size_t total = 0;
};

std::map<std::string, int>& interned() {
  static std::map<std::string, int> ids;
  return ids;
}
std::vector<std::string>& texts() {
  static std::vector<std::string> all;
  return all;
}

int intern(const std::string& hex) {
  auto [at, added] = interned().try_emplace(hex, static_cast<int>(texts().size()));
  if (added) texts().push_back(hex);
  return at->second;
}

// The value of "key": in a trace line: a number, or a string without escapes (hex bytes).
std::string field(std::string_view line, std::string_view key) {
  std::string quoted(1, '"');
  quoted.append(key).append("\":");
  const std::size_t at = line.find(quoted);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + quoted.size());
  if (rest.starts_with("\"")) {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find_first_of(",}")));
}

// Appends one command, then takes back every block that now repeats the block before it.
void append(std::vector<int>& kept, int command) {
  kept.push_back(command);
  for (bool collapsed = true; collapsed;) {
    collapsed = false;
    for (std::size_t k = 1; k <= kLongestBlock && 2 * k <= kept.size(); ++k) {
      const auto end = kept.end();
      if (!std::equal(end - 2 * static_cast<std::ptrdiff_t>(k), end - static_cast<std::ptrdiff_t>(k), end - static_cast<std::ptrdiff_t>(k))) continue;
      kept.resize(kept.size() - k);
      collapsed = true;
      break;
    }
  }
}

bool read(const char* file, Trace& trace) {
  std::ifstream in(file);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (field(line, "kind") != "command") continue;
    append(trace.commands[std::stoi(field(line, "thread"))], intern(field(line, "hex")));
    ++trace.total;
  }
  return true;
}

void show(const char* side, const std::vector<int>& commands, std::size_t from, std::size_t to) {
  std::printf("  %s:\n", side);
  for (std::size_t i = from; i < std::min(to, commands.size()); ++i) std::printf("    %5zu  %s\n", i, texts()[commands[i]].c_str());
  if (to >= commands.size()) std::printf("    (end)\n");
}

bool sameThread(int thread, const std::vector<int>& expected, const std::vector<int>& actual) {
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t common = static_cast<std::size_t>(e - expected.begin());
  const std::size_t longer = std::max(expected.size(), actual.size());
  if ((e == expected.end() || a == actual.end()) && longer - common <= kLastPassTail) {
    std::printf("thread %d: the same %zu commands, repeats counted once", thread, common);
    if (longer > common)
      std::printf("; the %s run went %zu commands further into its last pass", e == expected.end() ? "actual" : "expected",
                  longer - common);
    std::printf("\n");
    return true;
  }
  const std::size_t at = common;
  std::printf("thread %d: the commands differ at %zu (of %zu expected, %zu actual), repeats counted once\n", thread, at,
              expected.size(), actual.size());
  const std::size_t from = at < 4 ? 0 : at - 4;
  show("expected", expected, from, at + 4);
  show("actual", actual, from, at + 4);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: lumaset-same-commands EXPECTED.jsonl ACTUAL.jsonl\n", stderr);
    return 2;
  }
  Trace expected, actual;
  for (auto [file, trace] : {std::pair{argv[1], &expected}, std::pair{argv[2], &actual}}) {
    if (!read(file, *trace) || trace->total == 0) {
      std::fprintf(stderr, "lumaset-same-commands: %s: no trace with commands\n", file);
      return 2;
    }
  }
  bool same = true;
  for (const auto& [thread, commands] : expected.commands) {
    const auto other = actual.commands.find(thread);
    same = sameThread(thread, commands, other == actual.commands.end() ? std::vector<int>{} : other->second) && same;
  }
  for (const auto& [thread, commands] : actual.commands)
    if (!expected.commands.contains(thread)) {
      std::printf("thread %d: %zu commands, and none expected\n", thread, commands.size());
      same = false;
    }
  std::printf("%zu commands expected, %zu seen\n", expected.total, actual.total);
  return same ? 0 : 1;
}
