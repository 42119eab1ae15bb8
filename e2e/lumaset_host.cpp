// lumaset-host: the fake host. Lays down the host code of one build in the host's own address
// range, loads the real DLL, checks what it patched and drives it through the patched sites.
//
//   lumaset-host [SCENARIO|-] [--trace FILE] [--build A|B|unknown] [--spoil KIND:N] [--dll PATH] [--fresh-starts N]
//                [--stray-command fresh-start|shutdown] [--exit-at T] [--fail-call IMPORT:N]
//                [--count-calls] [--real-time]
//   lumaset-host --help | --version
//
// With a scenario it plays it as lumaset-sim does and writes the same trace, and (but in real
// time) says on standard output how long its longest step held the host thread; without one it runs the lifecycle
// check: a first run, text lookups, a fresh start and a shutdown. --spoil makes one thing differ
// from what the system expects (HostSpoil, host_image.h), so that the DLL must leave the host
// exactly as it was and the host's own routines run. Every broken contract is reported
// on standard error and makes the exit status 1, a command from a thread whose run has ended
// among them (run_guard.h; --stray-command issues one on purpose); a run the host stopped on a
// malformed command also ends with 1, bad input with 2. --exit-at ends the process in the middle
// of the scenario, as a game may exit, with status 0 unless the exit itself breaks. --fail-call
// fails one call of one of the DLL's imports over a run to the stage's main loop
// (failing_calls.h); --count-calls counts them. --real-time plays the scenario as a game runs:
// one virtual millisecond a real one, the DLL reading the real keyboard (keys sent by another
// process, such as lumaset-takes.exe) and its debug output reaching Windows' own channel.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/custom_texts.h"
#include "bridge/version.h"
#include "e2e/dll_imports.h"
#include "e2e/failing_calls.h"
#include "e2e/fresh_start_soak.h"
#include "e2e/game_window.h"
#include "e2e/host_image.h"
#include "e2e/patched_system.h"
#include "e2e/real_time_system.h"
#include "e2e/run_guard.h"
#include "e2e/stray_command.h"
#include "substitute/exiting_system.h"
#include "records/record.h"
#include "scenes/command_line.h"
#include "substitute/substitute_host.h"

namespace e2e {
namespace {

constexpr const char* kUsage =
    "usage: lumaset-host [SCENARIO|-] [--trace FILE] [--state FILE] [--build A|B|unknown]\n"
    "                    [--spoil site-bytes:1-4|call-target:1-3|protect:1-8] [--dll PATH]\n"
    "                    [--fresh-starts N] [--stray-command fresh-start|shutdown] [--exit-at T]\n"
    "                    [--fail-call IMPORT:N] [--count-calls] [--real-time] [--loaded-by-launcher]\n"
    "       lumaset-host --help | --version\n";

constexpr const char* kHelp =
    "The fake host: lays down the host code of one build, loads lumaset.dll and drives it through\n"
    "the patched sites, checking every contract of the hooks.\n"
    "  SCENARIO         play the scenario as lumaset-sim does (- reads it from standard input)\n"
    "                   and print the real time of the longest host step\n"
    "  --trace FILE     write the scenario's trace, identical to lumaset-sim's (never the\n"
    "                   scenario's own file)\n"
    "  --state FILE     write the world at the scenario's end, as lumaset-sim --state does\n"
    "  --build B        the host build laid down: A (the default), B or unknown\n"
    "  --spoil KIND:N   make one thing the DLL checks differ; it must then patch nothing (protect:1-4\n"
    "                   refuses a change to writable; protect:5-8 a restore, twice, which the DLL\n"
    "                   must name)\n"
    "  --dll PATH       the DLL to load (default: lumaset.dll beside this program)\n"
    "  --fresh-starts N run N fresh starts (1 to 1000000) and check that memory and threads stay\n"
    "                   flat from the 10th on\n"
    "  --stray-command F  a thread of the first run issues a command after F (fresh-start or\n"
    "                   shutdown); the host must refuse it, so the exit status is 1\n"
    "  --exit-at T      with a scenario: right after the first host step at or after virtual\n"
    "                   time T ms, the process exits (exit status 0) without a shutdown\n"
    "  --fail-call IMPORT:N  the DLL's Nth call of IMPORT (CreateEventA, SetEvent, WaitForSingleObject,\n"
    "                   CreateThread, TerminateThread, VirtualProtect, VirtualQuery, OutputDebugStringA\n"
    "                   or GetAsyncKeyState) fails, over a run to the stage's main loop\n"
    "  --count-calls    the same run with no failure, and how often the DLL called each import\n"
    "  --real-time      with a scenario: a virtual millisecond lasts a real one, and the DLL reads\n"
    "                   the real keyboard and says its lines on the real debug output, so another\n"
    "                   process (lumaset-takes.exe) plays the take's keys and hears the stage; the\n"
    "                   scenario's own keys reach nothing. It waits up to 10 s for a debug-output\n"
    "                   listener before it loads the DLL, as a user starts lumaset-takes.exe first\n"
    "  --loaded-by-launcher  the host does not load the DLL: whoever started it does, before the\n"
    "                   host's own code runs (lumaset-takes --launch lumaset-host.exe ... -- ARGS);\n"
    "                   the build is laid down and the DLL's imports held before that, and its\n"
    "                   debug output goes on to Windows' own channel, where the launcher hears it\n"
    "Without a scenario or --fresh-starts, the lifecycle check runs.\n"
    "Exit status: 0 every contract held; 1 a contract broke, the host stopped on a malformed\n"
    "command, the trace or standard output could not be written; 2 bad input; 141 standard\n"
    "output is a pipe that was closed (nothing is said).\n";

// The most fresh starts one run takes: about an hour of the host's time under Wine.
constexpr std::uint64_t kMostFreshStarts = 1000000;

// Writes a message whole, NUL bytes and control characters included, as escapes.
void say(std::FILE* to, const std::string& message) {
  std::string out = scenes::escapedBytes(message, {.kept = "\n\t", .onlyControlsEscaped = true});
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), to);
}

struct Options {
  const HostLayout* layout = &kHostLayouts[0];
  std::optional<HostSpoil> spoil;
  std::string spoilName;
  std::string dll;
  std::string scenario;
  std::string trace;
  std::string state;
  int freshStarts = 0;  // > 0: the fresh-start soak instead of the lifecycle check
  std::optional<StrayAfter> strayAfter;
  std::optional<ImportFailure> failCall;
  bool countCalls = false;
  std::optional<std::uint32_t> exitAtMs;
  bool realTime = false;
  bool loadedByLauncher = false;
  bool help = false;
  bool version = false;
};

struct Report {
  std::vector<std::string> failures;
  void check(bool holds, const std::string& what) {
    if (!holds) failures.push_back(what);
  }
};

std::string besideThisProgram(const char* file) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  const auto slash = dir.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + file;
}

// What the options ask of the files: a trace only of a scenario, which runs alone, and never
// over the scenario.
template <typename Bad>
bool filesMayBeUsed(const Options& options, Bad bad) {
  if (options.scenario.empty() && !options.state.empty()) return bad("--state needs a scenario: it is the world at its end");
  if (options.scenario.empty()) return options.trace.empty() || bad("--trace needs a scenario: it is the scenario's trace");
  if (options.freshStarts > 0 || options.strayAfter) return bad("a scenario runs alone, without --fresh-starts or --stray-command");
  if (options.failCall || options.countCalls) return bad("a scenario runs alone: --fail-call and --count-calls make a run of their own");
  std::vector<scenes::RunFile> outputs;
  if (!options.trace.empty()) outputs.push_back({"--trace", options.trace});
  if (!options.state.empty()) outputs.push_back({"--state", options.state});
  const std::string why = scenes::refusedFiles(scenes::RunFile{"SCENARIO", options.scenario}, outputs);
  return why.empty() || bad(why);
}

// Reads the command line; on a fault, says what is wrong and returns false.
bool parse(int argc, char** argv, Options& options, bool quiet = false) {
  options.dll = besideThisProgram("lumaset.dll");
  auto bad = [quiet](const std::string& what) {
    if (!quiet) say(stderr, "lumaset-host: " + what);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takesValue = arg == "--build" || arg == "--spoil" || arg == "--dll" || arg == "--fresh-starts" || arg == "--trace" || arg == "--state" ||
                            arg == "--stray-command" || arg == "--exit-at" || arg == "--fail-call";
    if (takesValue && i + 1 >= argc) return bad(std::string(arg) + " needs a value");
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--build") {
      options.layout = findHostLayout(argv[++i]);
      if (options.layout == nullptr) return bad(std::string("--build: no build '") + argv[i] + "' (A, B or unknown)");
    } else if (arg == "--spoil") {
      options.spoilName = argv[++i];
      options.spoil = parseSpoil(options.spoilName);
      if (!options.spoil)
        return bad("--spoil: '" + options.spoilName +
                   "' is no spoil (site-bytes:1-4, call-target:1-3, or protect:1-8 for the DLL's eight VirtualProtect calls)");
    } else if (arg == "--dll") {
      options.dll = argv[++i];
      if (options.dll.empty()) return bad("--dll: the file name is empty");
    } else if (arg == "--fresh-starts") {
      const auto count = scenes::parseWholeNumber(argv[++i], 1, kMostFreshStarts);
      if (!count)
        return bad(std::string("--fresh-starts: '") + argv[i] + "' is no whole number from 1 to " + std::to_string(kMostFreshStarts));
      options.freshStarts = static_cast<int>(*count);
    } else if (arg == "--stray-command") {
      const std::string_view after = argv[++i];
      if (after == "fresh-start") options.strayAfter = StrayAfter::freshStart;
      else if (after == "shutdown") options.strayAfter = StrayAfter::shutdown;
      else return bad("--stray-command: '" + std::string(after) + "' is neither fresh-start nor shutdown");
    } else if (arg == "--exit-at") {
      options.exitAtMs = scenes::parseTime(argv[++i]);
      if (!options.exitAtMs) return bad(std::string("--exit-at: '") + argv[i] + "' is no virtual time (ms, or minutes and seconds)");
    } else if (arg == "--fail-call") {
      options.failCall = parseImportFailure(argv[++i]);
      if (!options.failCall) return bad(std::string("--fail-call: '") + argv[i] + "' is no IMPORT:N with N above 0");
    } else if (arg == "--count-calls") {
      options.countCalls = true;
    } else if (arg == "--real-time") {
      options.realTime = true;
    } else if (arg == "--loaded-by-launcher") {
      options.loadedByLauncher = true;
    } else if (arg == "--trace") {
      options.trace = argv[++i];
      if (options.trace.empty()) return bad("--trace: the file name is empty");
    } else if (arg == "--state") {
      options.state = argv[++i];
      if (options.state.empty()) return bad("--state: the file name is empty");
    } else if (arg.empty()) {
      return bad("an empty name is no scenario file");
    } else if ((arg == "-" || !arg.starts_with("-")) && options.scenario.empty()) {
      options.scenario = arg;
    } else {
      return bad("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (options.exitAtMs && options.scenario.empty()) return bad("--exit-at needs a scenario");
  if (options.realTime && options.scenario.empty()) return bad("--real-time needs a scenario");
  return filesMayBeUsed(options, bad);
}

std::string hex(std::uintptr_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", unsigned(address));
  return text;
}

const IMAGE_NT_HEADERS32* ntHeaders(HMODULE module) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

bool inCodeOf(HMODULE module, std::uintptr_t address) {
  const auto base = reinterpret_cast<std::uintptr_t>(module);
  const IMAGE_NT_HEADERS32* nt = ntHeaders(module);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0) continue;
    const std::uintptr_t start = base + section->VirtualAddress;
    if (address >= start && address < start + section->Misc.VirtualSize) return true;
  }
  return false;
}

// A patched build: nothing but the four displacements changed, each CALL still a CALL and the
// text entry a JMP and two NOPs, all four leading to different places in the DLL's code. The
// calls through the sites then show which hook each reaches. An unpatched one: nothing changed.
void checkPatches(const HostLayout& l, bool patched, const std::vector<ChangedByte>& changes, HMODULE dll, Report& report) {
  if (!patched) {
    report.check(changes.empty(), "the host was patched though it must not be: " + std::to_string(changes.size()) + " bytes changed");
    return;
  }
  const std::uintptr_t text = textLookupEntry(l);
  auto allowed = [&](std::uintptr_t a) {
    for (std::uintptr_t site : {l.stepSite, l.shutdownSite, l.resetSite})
      if (a >= site - 4 && a < site) return true;
    return a >= text && a < text + 7;
  };
  for (const ChangedByte& c : changes) {
    report.check(allowed(c.address), "byte " + hex(c.address) + " changed though it is no patch site");
  }
  std::vector<std::uintptr_t> targets;
  for (std::uintptr_t site : {l.stepSite, l.shutdownSite, l.resetSite}) {
    report.check(hostByte(site - 5) == 0xE8, "the CALL ending at " + hex(site) + " is no longer a CALL");
    targets.push_back(site + hostWord(site - 4));
  }
  report.check(hostByte(text) == 0xE9 && hostByte(text + 5) == 0x90 && hostByte(text + 6) == 0x90,
               "the text lookup's entry is not JMP rel32, NOP, NOP");
  targets.push_back(l.textSite + hostWord(text + 1));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    report.check(inCodeOf(dll, targets[i]), "site " + std::to_string(i + 1) + " does not lead into the DLL's code");
    for (std::size_t j = 0; j < i; ++j)
      report.check(targets[i] != targets[j], "sites " + std::to_string(j + 1) + " and " + std::to_string(i + 1) + " lead to the same place");
  }
}

// Attachment leaves every page of the host as protected as it found it, patched or not, but for
// a page whose restore the kernel refused: that stays writable and executable (which the kernel
// may report as copy-on-write for an image's page).
void checkProtections(const std::vector<std::uint32_t>& before, const std::vector<std::uintptr_t>& leftWritable,
                      Report& report) {
  const std::vector<std::uint32_t> after = hostProtections();
  int reported = 0;
  for (std::size_t page = 0; page < before.size() && reported < 8; ++page) {
    const std::uintptr_t address = kHostImageStart + 0x1000 * page;
    const bool writable = std::find(leftWritable.begin(), leftWritable.end(), address) != leftWritable.end();
    if (writable ? after[page] == PAGE_EXECUTE_READWRITE || after[page] == PAGE_EXECUTE_WRITECOPY
                 : after[page] == before[page])
      continue;
    report.check(false, "page " + hex(kHostImageStart + 0x1000 * page) + " is protected " + hex(after[page]) + ", was " +
                            hex(before[page]));
    ++reported;
  }
}

std::string hex6(std::uintptr_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", unsigned(address));
  return text;
}

// The ranges attachment makes writable and gives back, in the order of its first four
// VirtualProtect calls: sites 1 to 3 at site - 4, the text lookup's entry.
std::array<std::uintptr_t, 4> patchRanges(const HostLayout& l) {
  return {l.stepSite - 4, l.shutdownSite - 4, l.resetSite - 4, l.textSite - 5};
}

std::uint32_t protectionAt(const std::vector<std::uint32_t>& protections, std::uintptr_t address) {
  return protections[(address - kHostImageStart) / 0x1000];
}

// The nth byte (from 1) attachment reads through VirtualQuery: the build byte, then each site's
// CALL (sites 1 to 3, five bytes each) and the text lookup's seven entry bytes.
std::optional<std::uintptr_t> checkedByte(const HostLayout& l, std::uint64_t n) {
  if (n == 1) return kBuildByteAddress;
  std::uint64_t k = n - 2;
  for (std::uintptr_t site : {l.stepSite, l.shutdownSite, l.resetSite}) {
    if (k < 5) return site - 5 + k;
    k -= 5;
  }
  if (k < 7) return l.textSite - 5 + k;
  return std::nullopt;
}

// The changes to writable and their restores that the kernel refused, as the fake host was told.
struct Refusal {
  int changeToWritable = 0;  // 1 to 4, or 0
  int restore = 0;           // 5 to 8 (refused twice), or 0
};

Refusal refusalOf(const std::optional<HostSpoil>& spoil, const std::optional<ImportFailure>& failure) {
  if (spoil && spoil->kind == HostSpoil::Kind::protect) return spoil->n <= 4 ? Refusal{spoil->n, 0} : Refusal{0, spoil->n};
  // A single refusal of a restore is made good by its second try.
  if (failure && failure->import == Import::VirtualProtect && failure->n <= 4) return {static_cast<int>(failure->n), 0};
  return {};
}

// What the DLL must say at attachment, written from the host's own facts: the build it was
// patched for, with a range that stayed writable, or the first check that failed, in the order
// sites 1 to 4 are checked. Nothing when the line itself is lost.
std::optional<std::string> expectedAttachReport(const HostLayout& l, const std::optional<HostSpoil>& spoil,
                                                const std::optional<ImportFailure>& failure,
                                                const std::vector<std::uint32_t>& protections) {
  if (failure && failure->import == Import::OutputDebugStringA && failure->n == 1) return std::nullopt;
  const std::string prefix = "Lumaset " LUMASET_VERSION ": ";
  // The unknown build's byte names build A, whose step site holds no CALL to processCommand.
  const HostLayout& named = l.known ? l : kHostLayouts[0];
  const std::string build(named.name);
  const std::string neither = prefix + "this game is neither build A nor build B; nothing was patched (";
  if (failure && failure->import == Import::VirtualQuery && l.known) {
    if (failure->n == 1) return neither + "the build byte at " + hex6(kBuildByteAddress) + " cannot be read).";
    if (const std::optional<std::uintptr_t> at = checkedByte(l, failure->n))
      return neither + "build " + build + ": the code at " + hex6(*at) + " cannot be read).";
  }
  if (!l.known || (spoil && spoil->kind != HostSpoil::Kind::protect)) {
    const int site = l.known ? spoil->n : 1;
    std::string why;
    if (site == 1) why = "no call to " + hex6(named.processCommand) + " at " + hex6(named.stepSite - 5);
    if (site == 2) why = "no call to " + hex6(named.shutdownRoutine) + " at " + hex6(named.shutdownSite - 5);
    if (site == 3) why = "no call to " + hex6(named.freshStartRoutine) + " at " + hex6(named.resetSite - 5);
    if (site == 4) why = "the text lookup at " + hex6(named.textSite - 5) + " does not begin with its known code";
    return neither + "build " + build + ": " + why + ").";
  }
  const auto ranges = patchRanges(l);
  const Refusal refusal = refusalOf(spoil, failure);
  if (refusal.changeToWritable != 0)
    return prefix + "game build " + build + " recognised, but nothing was patched: the code at " +
           hex6(ranges[refusal.changeToWritable - 1]) + " could not be made writable.";
  std::string said = prefix + "game build " + build + " recognised; all four patch sites patched";
  if (refusal.restore != 0) {  // restores run the last range first
    const std::uintptr_t range = ranges[8 - refusal.restore];
    char protection[64];
    std::snprintf(protection, sizeof protection, " stayed writable (protection 0x%02X, not 0x%02X)",
                  unsigned(protectionAt(hostProtections(), range)), unsigned(protectionAt(protections, range)));
    said += ", but the code at " + hex6(range) + protection;
  }
  return said + ".";
}

void checkAttachReport(const HostLayout& l, const std::optional<HostSpoil>& spoil,
                       const std::optional<ImportFailure>& failure, const std::vector<std::uint32_t>& protections,
                       Report& report) {
  const std::vector<std::string> said = dllReports();
  const std::optional<std::string> expected = expectedAttachReport(l, spoil, failure, protections);
  const std::size_t lines = expected ? 1 : 0;
  report.check(said.size() == lines, "the DLL said " + std::to_string(said.size()) + " lines at attachment, not " +
                                         std::to_string(lines));
  if (!said.empty() && expected)
    report.check(said[0] == *expected, "the DLL said \"" + said[0] + "\", not \"" + *expected + "\"");
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The refused call must be one that attachment made to make host code writable (1 to 4) or to
// give a range its protection back (5 to 8), and a refused restore must have been tried once more,
// in vain; any other would not test what the spoil is for.
void checkRefusedCall(const HostLayout& l, int n, const std::vector<std::uint32_t>& protections, Report& report) {
  const std::vector<ProtectCall> calls = dllProtectCalls();
  const auto refusedAt = [&](int k, std::uintptr_t range, std::uint32_t protection) {
    return k <= static_cast<int>(calls.size()) && calls[k - 1].refused && calls[k - 1].address == range &&
           calls[k - 1].protection == protection;
  };
  const auto ranges = patchRanges(l);
  bool hit;
  if (n <= 4) {
    hit = refusedAt(n, ranges[n - 1], PAGE_EXECUTE_READWRITE);
  } else {
    const std::uintptr_t range = ranges[8 - n];
    const std::uint32_t own = protectionAt(protections, range);
    hit = refusedAt(n, range, own) && refusedAt(n + 1, range, own);
  }
  report.check(hit, "the DLL's VirtualProtect call " + std::to_string(n) + " of " + std::to_string(calls.size()) +
                        " was not the change of the host's code the spoil refuses" + (n > 4 ? ", tried twice" : ""));
}

// The pages a refused restore leaves writable: the one the DLL must name.
std::vector<std::uintptr_t> pagesLeftWritable(const HostLayout& l, const std::optional<HostSpoil>& spoil) {
  if (!spoil || spoil->kind != HostSpoil::Kind::protect || spoil->n <= 4) return {};
  return {patchRanges(l)[8 - spoil->n] & ~std::uintptr_t{0xFFF}};
}

std::size_t countOf(const std::vector<substitute::RecordedCommand>& commands, const std::vector<std::uint8_t>& bytes) {
  std::size_t n = 0;
  for (const auto& c : commands) n += c.bytes == bytes;
  return n;
}

// A first run, lookups of the system's and the host's texts, a fresh start while running and a
// shutdown. A patched build runs the first script once per start and nothing after the
// shutdown; an unpatched one runs only its own scripts.
void lifecycleCheck(bool patched, PatchedSystem& system, Report& report) {
  substitute::SubstituteHost host(system);
  host.runUntil(1000);
  const bool ran = !host.commands().empty();
  report.check(ran == patched, patched ? "the first run issued no command" : "the unpatched host ran the system");

  struct TextCase {
    const char* key;
    const char16_t* systemText;  // nullptr: the host's own text
  };
  const TextCase texts[] = {
      {"!WELC_1", lumaset::customTexts[2].text}, {"!welc_1", lumaset::customTexts[2].text},
      {"!WALKS2", lumaset::customTexts[66].text}, {"!", lumaset::customTexts[0].text},
      {"WELC_1", nullptr}, {"", nullptr},
  };
  for (const TextCase& t : texts) {
    const char16_t* expected = (patched && t.systemText) ? t.systemText : host.world().hostText(t.key);
    const char16_t* got = host.lookupText(t.key);
    report.check(got != nullptr && std::u16string_view(got) == expected, std::string("wrong text for \"") + t.key + "\"");
  }

  host.freshStart();
  host.runUntil(2000);
  const std::size_t beforeShutdown = host.commands().size();
  host.shutdown();
  host.runUntil(3000);
  report.check(host.commands().size() == beforeShutdown, "commands were issued after the shutdown");
  if (patched && ran)
    report.check(countOf(host.commands(), host.commands().front().bytes) == 2, "the fresh start did not run the first script again");
  if (!patched) report.check(host.commands().empty() && system.hostStepsRun() > 0, "the unpatched host's own scripts did not run");
  report.check(!host.failed(), "the host failed: " + host.failureMessage());
}

// Says the exit on standard output before --exit-at ends the process.
void sayTheExit(std::uint32_t nowMs) {
  std::printf("the game exits at %u ms, without a shutdown\n", unsigned(nowMs));
  std::fflush(stdout);
}

// The scenario, played as the simulator plays it.
int playScenario(const Options& options, PatchedSystem& patchedSystem) {
  std::optional<RealTimeSystem> realTime;
  if (options.realTime) realTime.emplace(patchedSystem);
  substitute::SystemHooks& paced = realTime ? static_cast<substitute::SystemHooks&>(*realTime) : patchedSystem;
  std::optional<substitute::ExitingSystem> exiting;
  if (options.exitAtMs) exiting.emplace(paced, *options.exitAtMs, sayTheExit);
  substitute::SystemHooks& system = exiting ? static_cast<substitute::SystemHooks&>(*exiting) : paced;
  scenes::ParsedScenario parsed = scenes::loadScenario(options.scenario);
  if (parsed.error) {
    for (const scenes::ScenarioError& error : parsed.errors) say(stderr, error.message());
    return 2;
  }
  // In real time a take's keys come from another process, through the real keyboard: the host
  // plays only the timed lines.
  if (options.realTime) parsed.scenario.take.reset();
  std::ofstream trace, state;
  records::RunOutputs outputs;
  outputs.keepEntries = false;
  if (!options.state.empty()) {
    if (!records::openOutput(options.state, state)) {
      say(stderr, options.state + ": cannot write the file");
      return 2;
    }
    outputs.state = &state;
    outputs.stateName = options.state;
  }
  if (!options.trace.empty()) {
    if (!records::openOutput(options.trace, trace)) {
      say(stderr, options.trace + ": cannot write the file");
      return 2;
    }
    outputs.trace = &trace;
    outputs.traceName = options.trace;
    // What the DLL said when it was loaded comes first, as lines of their own kind.
    for (const std::string& said : dllReports())
      trace << "{\"t\":0,\"kind\":\"report\",\"text\":" << jsonString(said) << "}\n";
  }
  const records::RunResult result = records::runScenario(parsed.scenario, system, outputs);
  if (result.failed) say(stderr, "the host stopped: " + result.failure);
  // Standard output, never the trace: the simulator's run has nothing to match this line. In real
  // time the host waits for the clock between its steps, and says nothing.
  const PatchedSystem::StepTimes steps = patchedSystem.stepTimes();
  if (!options.realTime)
    std::printf("longest host step: %lld us over %llu steps\n", static_cast<long long>(steps.longestUs),
                static_cast<unsigned long long>(steps.steps));
  std::fflush(stdout);
  std::string writeFailure = result.outputFailure;
  for (auto [file, name] : {std::pair{&trace, &options.trace}, std::pair{&state, &options.state}}) {
    if (!file->is_open()) continue;
    file->close();
    if (file->fail() && writeFailure.empty()) writeFailure = *name + ": cannot write the file";
  }
  if (!writeFailure.empty()) say(stderr, writeFailure);
  return result.failed || !writeFailure.empty() ? 1 : 0;
}

// As a user starts lumaset-takes.exe before the game, a real-time run waits for a debug-output
// listener before it loads the DLL, whose report comes once, at attachment.
void waitForADebugOutputListener() {
  constexpr DWORD kPatienceMs = 10000;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPatienceMs) {
    HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY");
    if (ready != nullptr) {
      CloseHandle(ready);
      return;
    }
    Sleep(10);
  }
  say(stderr, "lumaset-host: no debug-output listener after 10 s; the DLL's report goes unheard");
}

int refusedProtectCall(const Options& options) {
  return options.spoil && options.spoil->kind == HostSpoil::Kind::protect ? options.spoil->n : 0;
}

// The host as it was before the DLL came: laid down here, or, loaded by a launcher, before the
// program's entry point.
struct LaidDown {
  std::vector<std::uint8_t> image;
  std::vector<std::uint32_t> protections;
};
LaidDown* laidDownEarly = nullptr;

// Loaded by lumaset-takes --launch, the DLL comes in before this program's entry point, before
// even the C runtime starts, as it comes into a game whose code is in its image from the first:
// the build must be in place by then, and the hold on the DLL's imports armed. A TLS callback of
// the program's runs before its entry point, with nothing of the program's constructed yet; it
// reads the command line itself, and says nothing of its faults (main says them).
void prepareForALauncher() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    char narrow[MAX_PATH * 4] = "";
    WideCharToMultiByte(CP_ACP, 0, wide[i], -1, narrow, sizeof narrow, nullptr, nullptr);
    args.emplace_back(narrow);
  }
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Options options;
  if (!parse(count, argv.data(), options, true) || !options.loadedByLauncher || !hostImageInPlace()) return;
  layDownHost(*options.layout, hostRoutines(), options.spoil);
  laidDownEarly = new LaidDown{snapshotHost(), hostProtections()};
  armImportTakeover(options.dll, refusedProtectCall(options), options.failCall, {options.realTime, true});
}

void NTAPI beforeTheEntryPoint(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) prepareForALauncher();
}

// The DLL, loaded here or found loaded by the launcher.
LoadedDll theDll(const Options& options) {
  if (!options.loadedByLauncher)
    return loadDllWithImportsTakenOver(options.dll, refusedProtectCall(options), options.failCall, {options.realTime, options.realTime});
  const std::string& path = options.dll;
  const auto slash = path.find_last_of("\\/");
  HMODULE module = GetModuleHandleA(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  return endImportTakeover(module, ERROR_MOD_NOT_FOUND);
}

int run(const Options& options) {
  const HostLayout& layout = *options.layout;
  Report report;
  if (!hostImageInPlace()) {
    std::fprintf(stderr, "lumaset-host: the host range is not at 0x%X\n", unsigned(kHostImageStart));
    return 2;
  }
  if (options.loadedByLauncher && laidDownEarly == nullptr) {
    say(stderr, "lumaset-host: --loaded-by-launcher: the host was not laid down before its entry point");
    return 2;
  }
  if (!options.loadedByLauncher) {
    layDownHost(layout, hostRoutines(), options.spoil);
    laidDownEarly = new LaidDown{snapshotHost(), hostProtections()};
  }
  const std::vector<std::uint8_t>& laidDown = laidDownEarly->image;
  const std::vector<std::uint32_t>& protections = laidDownEarly->protections;

  if (options.realTime) {
    // A game has a window, and lumaset-takes presses keys only while it is in front.
    if (!e2e::openGameWindow()) say(stderr, "lumaset-host: cannot open the game's window; lumaset-takes will press nothing");
    // A launcher listened before it started the host.
    if (!options.loadedByLauncher) waitForADebugOutputListener();
  }
  const bool refuseProtect = refusedProtectCall(options) != 0;
  const LoadedDll dll = theDll(options);
  if (dll.module == nullptr && options.loadedByLauncher) {
    say(stderr, "lumaset-host: --loaded-by-launcher: no " + options.dll + " was loaded before the host's code ran");
    return 2;
  }
  if (dll.module == nullptr) {
    std::fprintf(stderr, "lumaset-host: cannot load %s (error %lu)\n", options.dll.c_str(), dll.error);
    return 2;
  }
  report.check(dll.importsTakenOver, "the DLL's imports were not taken over before its entry point ran");
  // A refused restore leaves the host patched; a failed call may leave it either way, never half.
  const std::vector<ChangedByte> changes = changesSince(laidDown);
  const bool restoreRefused = refuseProtect && options.spoil->n > 4;
  const bool patched = options.failCall ? !changes.empty() : layout.known && (!options.spoil || restoreRefused);
  checkPatches(layout, patched, changes, dll.module, report);
  checkProtections(protections, pagesLeftWritable(layout, options.spoil), report);
  if (patched) report.check(!dllProtectCalls().empty(), "the DLL's VirtualProtect calls did not pass through the fake host");
  if (refuseProtect) checkRefusedCall(layout, options.spoil->n, protections, report);
  checkAttachReport(layout, options.spoil, options.failCall, protections, report);
  const std::vector<std::uint8_t> attached = snapshotHost();

  markHostThread();
  PatchedSystem system(layout, patched);
  int status = 0;
  if (options.strayAfter) status = issueStrayCommand(system, *options.strayAfter);
  else if (options.freshStarts > 0) status = freshStartSoak(system, options.freshStarts);
  else if (options.failCall || options.countCalls) status = runWithAFailingCall(system, patched, options.failCall, options.countCalls);
  else if (options.scenario.empty()) lifecycleCheck(patched, system, report);
  else status = playScenario(options, system);
  if (status == 2) return status;
  for (const std::string& v : system.violations()) report.failures.push_back(v);
  for (const std::string& s : strayCommands()) report.failures.push_back(s);
  // Threads came and went meanwhile: the DLL acts on nothing but the process attach.
  report.check(changesSince(attached).empty(), "the host's code changed after the attachment");

  const std::string host = "build " + std::string(layout.name) + (options.spoil ? ", spoiled " + options.spoilName : "");
  for (const std::string& f : report.failures) say(stderr, host + ": " + f);
  if (!report.failures.empty()) return 1;
  if (options.scenario.empty()) {
    for (const std::string& said : dllReports()) std::printf("%s: the DLL said \"%s\"\n", host.c_str(), said.c_str());
    std::printf("%s: all contracts held\n", host.c_str());
  }
  return status;
}

// The run's status once standard output is written in full. What stdio could not write makes
// the status 1, with the reason; a pipe whose reader is gone ends the run without a word, as
// it ends the standard tools (stdio calls that EINVAL here; the system, a pipe no longer connected).
int standardOutputClosed(int status) {
  errno = 0;
  SetLastError(ERROR_SUCCESS);
  bool failed = std::fflush(stdout) != 0;
  if (!failed && std::ferror(stdout) == 0) return status;
  if (!failed) {
    // An earlier write failed and the reason went with it: one more write tells it.
    std::clearerr(stdout);
    errno = 0;
    SetLastError(ERROR_SUCCESS);
    failed = std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0;
  }
  const DWORD why = GetLastError();
  if (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED || errno == EPIPE)
    return scenes::kClosedPipeStatus;
  say(stderr, std::string("lumaset-host: standard output: ") + (failed && errno != 0 ? std::strerror(errno) : "a write failed"));
  return status == 0 ? 1 : status;
}

}  // namespace
}  // namespace e2e

// Called by the loader before the entry point, after the C runtime's own TLS callback is listed.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK lumasetHostBeforeTheEntryPoint =
    e2e::beforeTheEntryPoint;

int main(int argc, char** argv) {
  e2e::Options options;
  if (!e2e::parse(argc, argv, options)) {
    std::fputs(e2e::kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(e2e::kUsage, stdout);
    std::fputs(e2e::kHelp, stdout);
    return e2e::standardOutputClosed(0);
  }
  if (options.version) {
    std::puts("lumaset-host " LUMASET_VERSION);
    return e2e::standardOutputClosed(0);
  }
  return e2e::standardOutputClosed(e2e::run(options));
}
