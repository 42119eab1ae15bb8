// lumaset-sim: runs the system's scripts on the substitute host in virtual time, playing a
// scenario of keys and player moves, and shows what happened.
#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <pthread.h>
#include <sched.h>
#endif
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "bridge/version.h"
#include "substitute/native_system.h"
#include "records/record.h"
#include "scenes/command_line.h"
#include "tools/demo_scenario.h"
#include "tools/stage_labels.h"

namespace {

// What works so far, shown when no scenario is given; it grows with the system. Its text is
// tools/demo.scn, which the end-to-end harness plays too.
constexpr std::string_view kDemoScenario = kDemoScenarioText;

// The footer option joins this literal directly to the demo's text, so the heading at its end must
// stay last. Inside the literal, a closing parenthesis followed at once by a double quote would
// end it early.
constexpr const char* kHelpFooter = R"(
Without SCENARIO the built-in demo runs (shown below); with - the scenario is read from
standard input. No output may be the scenario's own file or another output's, by any name
or hard link (standard output appended to the scenario among them), and no file name may be
empty: such a run is refused before anything runs.

SCENARIO FILES
  One instruction a line; '#' starts a comment; a UTF-8 byte-order mark at the start is
  skipped, and a file with a UTF-16 one is read as UTF-16; lines end in LF, CR LF or CR. Times are virtual milliseconds since the host started and never go back from one
  line to the next.
    set frame-ms N              length of a host frame, default 20 (before any 'at')
    set model-load-frames N     frames a model takes to load, default 3 (before any 'at')
    at T down KEY...            the keys go down at T
    at T up KEY...              the keys go up at T
    at T press KEY... for MS    the keys go down at T and up at T + MS
    at T player X Y Z           the host moves the player to X Y Z, as if walked
    at T reset                  the host starts its scripts afresh, as a new game: a new world
    at T shutdown               the host ends its scripts
    run T                       run until T; the last instruction
  A take: steps that run one after another, each when the one before is done, each waiting
  for what the stage says it did rather than for a clock. The 'at' lines may stand among
  them and keep their times (a walk to a door, say).
    set step-timeout MS         the most a step may take, default 10000, at most 3600000
                                (before any 'at')
    at T take                   the steps below start at T (one take a scene)
    ready [within MS]           wait until the stage reads its chords (its welcome and
                                mini-tutorial over); at once when it already does
    chord KEY KEY [within MS]   hold both keys until the stage has acted on that chord, then
                                release both; the stage acting on another chord meanwhile
                                stops the take
    tap KEY [N] [within MS]     N times (default 1, at most the menu's length): hold the key
                                until the stage has acted on it, then release it: PRIOR, NEXT
                                or BACK in the open menu (a tap waits for a menu to open),
                                SPACE in the mini-tutorial
    pick VALUE [within MS]      step the open menu the shortest way round until it shows
                                VALUE (an hour, a model id, a named model's name, as the
                                stage's line says it), then choose it with BACK; the time-out
                                is for each step of the menu
    pause MS                    wait MS after the step before is done (at most 3600000)
    door N [within MS]          wait until the player has been taken through door N
  A menu that steps past what the take meant (a release that came late) is stepped back, and
  the timeline says so.
  A step not done in its time ends the take and the run with FILE:LINE:, the step and what
  the stage was doing; every key the take held is released.
  An event at T takes effect before the first frame that starts at or after T; events of equal
  time in the order of their lines. Virtual time ends at 4294967295 ms (about 1193 hours): a
  run whose last frame would start later is refused.
  Keys are the ones the system reads, by their Windows virtual-key names without "VK_", in any
  case: INSERT DELETE HOME END PRIOR NEXT BACK SPACE TAB LSHIFT RSHIFT LCONTROL RCONTROL LMENU
  RMENU F4..F12 OEM_COMMA OEM_PERIOD, the letters A..Z and the digits 0..9, or by the names
  GAME KEYS prints (PAGE UP, PAGE DOWN, BACKSPACE, LEFT SHIFT, RIGHT CTRL, LEFT ALT, COMMA,
  PERIOD, ...); PAGEUP and PAGEDOWN stand for PRIOR and NEXT, and a '+' between keys is
  skipped. The stage reads the left and right SHIFT,
  CONTROL and ALT (MENU) keys apart, so there is no SHIFT, CONTROL, CTRL, ALT or MENU. The
  stage reads each key at fixed moments: a main-loop chord once a pass (about 660 ms with
  20 ms frames, about 920 ms with 33 ms ones), a menu key once every three frames, and acts
  again at each read while the keys are down. So no timed press is right at every frame rate:
  one long enough to be read at the slowest may be read twice at the fastest. Use 'chord' and
  'tap', which hold each key until the stage has acted on it. A 'press' whose keys the stage
  never read down together while they were held is named in the timeline and the summary
  (FILE:LINE: INSERT 2 was held 600 ms but never read down together); --keys shows each
  read.

TIMELINE (standard output, written as the run goes)
  One line for each thing that happened, in virtual time (minutes:seconds.milliseconds):
    00:00.000  host       thread 1 started on the host's first script
    00:00.000  thread 1   nameThread("MAIN")
    00:00.280  thread 1   createCar(191, 5.47, 960.943, 9.973, car 1)  -> car 1 (model 191) created ...
    00:00.280  thread 1   SCREEN message: Welcome to Lumaset, version 2.2!  (!WELC_1, 5000 ms)
    00:15.680  thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> no
    00:20.000  scenario   player to (2.47, 962.943, 9.973)
    00:20.080  thread 1   isNearPoint00F6(player 1, 2.47, 962.943, 9.973, 1.5, 2, 2, 0)  -> yes
    00:20.080  host       thread 2 started
    00:32.000  host       thread 2 ended by the fresh start
    01:01.140  thread 3   WARNING: destroyCar: car 5 is gone (destroyed)
  The second column is who acted: the host, the scenario, or the script thread by its id.
  Commands are shown by name with their arguments decoded from the bytes the host executed; a
  variable is shown by the handle it holds once the command has run (car 3, actor 7, player 1,
  marker 1), other variables as $k, the script's local slot k. After "->" come the world's
  words for the effect; every test shows its result (yes or no, or the world's words). A
  WARNING line follows a command on a gone or unknown handle or with a value the host would
  not take. The host notes each script thread it starts and each one a fresh start or a
  shutdown ends. SCREEN lines are the texts as the player sees them: "~r~WORD~h~" is shown as
  *WORD*, "~b~WORD~h~" as _WORD_, and "~1~" in a number text as the number. A block of up to
  32 lines that comes again at least three times in a row on one thread (a polling loop: a
  test, then a wait), or the same commands with other values in one step (a table laid
  down), is shown once, followed by "... the N lines above again R times, until TIME" ("...
  thread N: the N lines from TIME again ..." when other lines stand between). A pass of the
  stage's main loop in which no chord acted is one line, "pass N: no chord acted; 45 door
  spots, none counted", door spot tests that did not count one after another are one line,
  and a setting the main loop makes again word for word (the frozen clock, at every test) is
  counted into those lines ("; N settings made again"). SCREEN lines stand out as ">> SCREEN".
    --all           every line as it came: nothing folded, no pass said in one line
    --keys          adds "key NAME: down" or "key NAME: up" for every key the system reads
    --from T, --to T  only the lines from T to T (ms, or mm:ss.mmm as the timeline writes it);
                    --from after --to is refused
    --thread N      only the lines of script thread N (its commands, texts, warnings, keys);
                    a thread the run never had is said after the run, with exit status 2
    --texts         only the SCREEN lines
  The stage's lines on the debug output (SAYS chord INSERT 1, SAYS menu actor up 4) stand
  under the thread that said them; a take's steps, keys pressed and released under "take".
  Then a summary: virtual time run, commands executed, texts shown, threads seen, warnings of
  the world (the first 20 listed), the timed presses never read (the first 20 listed), how
  the take ended, if there is one, and the failure that stopped the run, if any.
  -q, --quiet prints only the summary. On a terminal, the run's progress is shown on standard
  error.

TRACE (--trace FILE, JSON Lines, written as the run goes)
  One object a line, in time order, with "t" (virtual ms) and "kind":
    "command"  "thread" (the twin's thread id) and "hex" (the command's bytes, opcode first)
    "text"     "thread", "style" (title, message or number), "key", "text" (tokens kept),
               "ms" and, for number texts, "number"
    "warning"  "thread" and "what", right behind the command that caused it
    "said"     "thread" and "text": a line of the system's debug output
    "key"      with --keys: "thread", "key" and "down"
    "event"    "what" and "source" (scenario, host or take); a thread's start or end also
               "thread"

STATE (--state FILE, JSON)
  The world at the end: "t", the script threads (id, name, whether waiting and until when),
  the player (with "controlsLocked"), the live actors and cars, the markers, the clock, the
  weather, whether the screen is faded or fading, the presentation mode, the camera, the
  texts on the screen and the warnings (how many, and the first 20).

MAP (--map FILE.svg, --map-at T)
  A top-down picture of the stage area at the end of the run, or when virtual time reaches T
  (at most the time of the scenario's 'run'), opened on what the scene uses: the player's
  path, the actors that moved or stand in a stage slot, the cars in the slots, the markers.
  It shows the player, each actor and car by its stage name and handle: group 2 ped 1 (#26),
  the dummy (#24), car 1 (#15), or car #3 for one in no slot; the markers, the door spots with
  their numbers and place titles (door 4: MALIBU), the stage marker's box, each thing's
  path over the run as a dashed line, a scale and a legend. No label covers another or leaves
  the picture; one with no room is left out.

PAGE (--html FILE.html)
  One self-contained page of the whole run, written at its end: the map, which zooms and pans
  (mouse, arrows, + - and 0) and draws paths up to the time shown; a time scrubber with play
  and pause at several speeds; lanes for the keys held, the chords the stage acted on, the menu
  open and what it shows, the texts on screen, the fade, the clock and the weather. A click on
  an entity or a lane's item shows the timeline lines around it. It opens at the run's end, or
  at FILE.html#t=MS.

EXIT STATUS
  0 the run ended; 1 the host stopped on a malformed command, the take stopped before its
  end (a step timed out, or the run ended first), or an output could not be written (a full
  disk, standard output among them), which is named; 2 bad input (an unknown instruction,
  event or key name, a step of a take without its 'at T take', times out of order or beyond
  the last virtual time, a file that cannot be read or written or that an output would
  overwrite, an option without its value or with one that makes no sense), reported as
  FILE:LINE: REASON, every fault of the scenario up to 20, or as lumaset-sim: REASON for an
  option, and nothing is run or written.
  A closed pipe on standard output ends the run without a word, by SIGPIPE, as it ends the
  standard tools (a shell shows status 141); the files written are whole up to that moment.

BUILT-IN DEMO
)";

// Shows how far the run has come, on one line that it rewrites.
void showProgress(std::uint32_t nowMs, std::uint32_t endMs) {
  // The carriage return without a newline makes the next call write over this one. Using stderr
  // keeps these rewrites out of a timeline that is redirected to a file.
  std::fprintf(stderr, "\r%s of %s", scenes::formatTime(nowMs).c_str(), scenes::formatTime(endMs).c_str());
}

void clearProgress() { std::fprintf(stderr, "\r%*s\r", 24, ""); }

// Exactly one of the host thread and the script threads runs at any moment, so the simulator
// gains nothing from more cores, while every hand-off that crosses cores costs a wake-up there:
// kept on the core it starts on, it runs about 1.6 times faster. Threads started later inherit
// this; if the system refuses, the run goes on unpinned.
#if defined(_WIN32)
void keepThreadsOnOneCore() {
  DWORD_PTR allowed = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system) == 0 || allowed == 0) return;
  DWORD_PTR one = DWORD_PTR{1} << GetCurrentProcessorNumber();
  if ((one & allowed) == 0) one = allowed & (~allowed + 1);  // the lowest core allowed
  SetProcessAffinityMask(GetCurrentProcess(), one);
}
#else
void keepThreadsOnOneCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int core = sched_getcpu();
  for (int c = 0; (core < 0 || !CPU_ISSET(core, &allowed)) && c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) core = c;
  if (core < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sched_setaffinity(0, sizeof one, &one);
}
#endif

// Why a file cannot be written, or "" when it can be: checked before any output is opened, so
// that a bad path leaves every other file as it was.
std::string unwritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  if (fs::is_directory(file, error)) return "it is a directory";
  if (fs::exists(file, error)) return access(path.c_str(), W_OK) == 0 ? "" : "permission denied";
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!fs::is_directory(folder, error)) return "its folder does not exist";
#if defined(_WIN32)
  // A folder is searchable whenever it is there; Windows' access knows no X_OK.
  return access(folder.string().c_str(), W_OK) == 0 ? "" : "its folder is not writable";
#else
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "its folder is not writable";
#endif
}

// One file the run may write. An empty path means it was not asked for, and its stream then stays
// closed; simulate and closeOutput both go by that. The run writes through pointers to the stream,
// so the object must outlive the run.
struct Output {
  const char* option;
  std::string path;
  std::ofstream file;
};

// Every output can be written; then all are opened. Which outputs may not be written at all
// (scenes::refusedFiles) was settled before the scenario was read.
bool openOutputs(std::vector<Output*> outputs) {
  // This pass only asks and opens nothing, so a fault in the last path is found while the first
  // file is still untouched.
  for (const Output* output : outputs) {
    if (output->path.empty()) continue;
    if (const std::string why = unwritable(output->path); !why.empty()) {
      std::cerr << output->path << ": cannot write the file: " << why << '\n';
      return false;
    }
  }
  // A path that passed the checks can still fail to open, so the result is tested here as well.
  for (Output* output : outputs) {
    // The order of the two tests matters: an empty path is skipped before openOutput could be
    // called with it.
    if (output->path.empty() || records::openOutput(output->path, output->file)) continue;
    std::cerr << output->path << ": cannot write the file\n";
    return false;
  }
  return true;
}

// Closes the file; "" when it was written in full, else why not.
std::string closeOutput(Output& output) {
  // A file that was never opened has nothing to lose, so it counts as written in full.
  if (!output.file.is_open()) return {};
  // Closing flushes what the stream still buffers, so a full disk may show only here. The state is
  // therefore read after the close, and since failure bits stay set, it also tells of a write that
  // failed earlier in the run.
  output.file.close();
  if (!output.file.fail()) return {};
  return output.path + ": " + std::strerror(errno);
}

// Each output that failed is reported once: the run stops at the first failed write, and the
// same file may fail again when it is closed.
void reportWriteFailures(std::vector<std::string> failures) {
  // Holds file names rather than whole messages, since the same file may fail with a different
  // reason the second time.
  std::vector<std::string> reported;
  for (const std::string& failure : failures) {
    // Messages have the form "name: reason". Searching from the right keeps a name that itself
    // contains ": " whole: "a: b.json: No space left on device" gives "a: b.json". An empty
    // message gives an empty name and is skipped by the next line.
    const std::string file = failure.substr(0, failure.rfind(": "));
    if (failure.empty() || std::find(reported.begin(), reported.end(), file) != reported.end()) continue;
    reported.push_back(file);
    std::cerr << failure << '\n';
  }
}

struct Options {
  std::string scenario, trace, state, map, html, recordTake;
  std::optional<std::string> mapAt, from, to, thread;
  bool quiet = false, keys = false, all = false, texts = false, version = false, replace = false;
};

void addOptions(CLI::App& app, Options& o) {
  app.add_option("SCENARIO", o.scenario, "the scenario file, - for standard input; without it, the built-in demo")
      ->type_name("FILE");
  app.add_option("--trace", o.trace, "write every command, text, warning and event as JSON Lines")->type_name("FILE");
  app.add_option("--state", o.state, "write the world at the end as one JSON object")->type_name("FILE");
  app.add_option("--map", o.map, "draw the stage area at the end as an SVG picture")->type_name("FILE.svg");
  app.add_option("--html", o.html, "write a page of the run: the map, a time scrubber and lanes, in one file")
      ->type_name("FILE.html");
  app.add_option("--record-take", o.recordTake,
                 "write the run's deeds as a take, with the scene's walks, to play again (not over a file that "
                 "exists, but with --replace)")
      ->type_name("FILE");
  app.add_flag("--replace", o.replace, "let --record-take replace a file that exists");
  app.add_option("--map-at", o.mapAt, "draw the map when virtual time reaches T instead (T at most the run's end)")
      ->type_name("T");
  app.add_flag("-q,--quiet", o.quiet, "print only the summary");
  app.add_flag("--keys", o.keys, "add a timeline line for every key the system reads");
  app.add_flag("--all", o.all, "show every line as it came, nothing folded");
  app.add_option("--from", o.from, "show the timeline from T on (ms, or mm:ss.mmm)")->type_name("T");
  app.add_option("--to", o.to, "show the timeline up to T (not before --from)")->type_name("T");
  app.add_option("--thread", o.thread, "show only the lines of script thread N, one the run has")->type_name("N");
  app.add_flag("--texts", o.texts, "show only the texts the player sees");
  app.add_flag("--version", o.version, "print the version and exit");
  // A file's path may begin with '/', under Windows as anywhere: options begin with '-' alone.
  app.allow_windows_style_options(false);
  // Option errors name the program, as every other message of it names its file.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("lumaset-sim: ") + error.what() + "\nRun with --help for more information.\n";
  });
}

// Returns false in every case, so that a check can say its reason and fail in one statement. Where
// simulate calls it directly, the result is dropped and the exit status 2 is returned separately.
bool refuse(const std::string& why) {
  std::cerr << "lumaset-sim: " << why << '\n';
  return false;
}

// An option that was not given is a success and leaves out untouched, so the caller's default
// stands. Only a text that is present and does not parse is refused. By the notation in the help,
// 90500 and 01:30.500 name the same moment.
bool readTime(const std::optional<std::string>& text, const char* option, std::uint32_t& out) {
  if (!text) return true;
  const auto ms = scenes::parseTime(*text);
  if (!ms) return refuse(std::string(option) + ": '" + *text + "' is not a time (ms, or mm:ss.mmm)");
  out = *ms;
  return true;
}

// What the timeline shows; false, with the reason said, when the options make no sense.
bool readTimelineOptions(const Options& o, records::TimelineOptions& timeline) {
  timeline.keys = o.keys;
  timeline.all = o.all;
  timeline.textsOnly = o.texts;
  // The second time is not read once the first is refused, so a run with two bad times reports
  // only --from.
  if (!readTime(o.from, "--from", timeline.fromMs) || !readTime(o.to, "--to", timeline.toMs)) return false;
  // The message dereferences both options, so this may be true only when both were given: the
  // defaults of fromMs and toMs must not cross a single given time. Equal times pass and show that
  // one moment.
  if (timeline.fromMs > timeline.toMs)
    return refuse("--from " + *o.from + " is after --to " + *o.to + ": the timeline would show nothing");
  if (o.thread) {
    // The upper bound makes the cast to a signed 32-bit id lossless. Whether the run has such a
    // thread is known only after it, so simulate checks that at its end.
    const auto id = scenes::parseWholeNumber(*o.thread, 1, INT32_MAX);
    if (!id) return refuse("--thread: '" + *o.thread + "' is no script thread's id (a whole number from 1)");
    timeline.thread = static_cast<std::int32_t>(*id);
  }
  return true;
}

// The files named on the command line, checked before the scenario is read: no output may be
// the scenario's own file or another output's, standard output among them.
bool filesMayBeUsed(const CLI::App& app, const Options& o) {
  std::optional<scenes::RunFile> scenario;
  if (app.count("SCENARIO") > 0) scenario = scenes::RunFile{"SCENARIO", o.scenario};
  auto output = [&](const char* option, const std::string& path) {
    return scenes::RunFile{app.count(option) > 0 ? option : "", path};
  };
  const std::string why = scenes::refusedFiles(
      scenario, {output("--trace", o.trace), output("--state", o.state), output("--map", o.map),
                 output("--html", o.html), output("--record-take", o.recordTake),
                 scenes::RunFile{"standard output", "/dev/stdout"}});
  return why.empty() || refuse(why);
}

// What a recorded take says of itself: when it was made, from what, and how to play it.
std::vector<std::string> recordingComment(const std::string& scene, const std::string& file) {
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", utc);
  return {"A take recorded by lumaset-sim " LUMASET_VERSION " on " + std::string(when) + " from the deeds of " + scene + ".",
          "Rehearse it with: lumaset-sim " + file,
          "Play it in the game with: lumaset-takes " + file + "  (F3 on the stage starts it)",
          "The lines that begin with 'at' and a time are the scene's walks: in the game, they are yours."};
}

void reportErrors(const scenes::ParsedScenario& parsed) {
  for (const scenes::ScenarioError& error : parsed.errors) std::cerr << error.message() << '\n';
}

// Standard output as the timeline and the summary write it. It keeps why its first write failed,
// which errno no longer tells once the run notices; nothing more is written after that.
class StandardOutput final : public std::streambuf {
 public:
  // The whole array is the put area, so overflow is first called when all 65536 bytes are in use.
  // Until then the characters are only stored, unless the stream is flushed.
  StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
  // The errno value of the first failed write, or 0 while none has failed. Bytes still in the
  // buffer are not judged yet, so the answer is final only after a flush.
  int error() const { return error_; }

 protected:
  // The stream calls this when the buffer is full and c does not fit. Draining comes first and
  // makes the room that c is then stored in; if it fails, eof is returned, which sets the stream's
  // badbit.
  int overflow(int c) override {
    if (!drain()) return traits_type::eof();
    // Called with eof there is no character to store, only a buffer to empty. Returning eof itself
    // would mean failure, so another value is returned.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  // Reached through a flush, and after each output operation when unitbuf is set. A result of -1
  // makes the stream bad.
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    // A write may take only part of the bytes: of 65536, a first call may take 40000 and the next
    // is offered the remaining 25536. With an error already recorded the loop is not entered, so
    // nothing follows the first failure.
    for (const char* at = pbase(); error_ == 0 && at < pptr();) {
      const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
      // An interrupted call wrote nothing, so the same bytes are offered again and no error is
      // recorded.
      if (written < 0 && errno == EINTR) continue;
      // A result of 0 sets no errno and would make the loop spin without progress, so it is
      // recorded as an I/O error.
      if (written <= 0) error_ = written < 0 ? errno : EIO;
      else at += written;
    }
    // The buffer is emptied after a failure too, so the pending bytes are dropped rather than
    // tried again on the next call.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  char buffer_[1 << 16];
  int error_ = 0;
};

// Ends the program as a closed pipe ends the standard tools: by SIGPIPE, without a word, once
// every file is closed whole.
[[noreturn]] void endByClosedPipe() {
#if !defined(_WIN32)
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
#endif
  std::_Exit(scenes::kClosedPipeStatus);
}

int simulate(int argc, char** argv, const StandardOutput& standardOutput) {
  CLI::App app{"lumaset-sim: runs Lumaset's scripts on the substitute host, in virtual time, playing a scenario."};
  Options o;
  addOptions(app, o);
  app.footer(std::string(kHelpFooter) + std::string(kDemoScenario));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (o.version) {
    std::cout << "lumaset-sim " LUMASET_VERSION "\n";
    return 0;
  }

  records::TimelineOptions timeline;
  std::uint32_t mapAt = 0;
  if (!readTimelineOptions(o, timeline) || !readTime(o.mapAt, "--map-at", mapAt)) return 2;
  if (o.mapAt && o.map.empty()) {
    refuse("--map-at needs --map");
    return 2;
  }
  if (!filesMayBeUsed(app, o)) return 2;

  // A scene file is read again as it plays, so that hours of it need no more memory than minutes.
  scenes::StreamedScenario streamed;
  if (app.count("SCENARIO") == 0) streamed.parsed = scenes::parseScenario(kDemoScenario, "built-in demo");
  else streamed = scenes::streamScenario(o.scenario);
  const scenes::ParsedScenario& parsed = streamed.parsed;
  scenes::HeldEvents demoEvents(parsed.scenario.events);
  scenes::SceneEvents& events = streamed.events ? *streamed.events : demoEvents;
  if (parsed.error) {
    reportErrors(parsed);
    return 2;
  }
  if (o.mapAt && mapAt > parsed.scenario.endMs) {
    refuse("--map-at " + *o.mapAt + " is past the run's end, " + scenes::formatTime(parsed.scenario.endMs));
    return 2;
  }
  Output trace{"--trace", o.trace, {}}, state{"--state", o.state, {}}, map{"--map", o.map, {}}, html{"--html", o.html, {}},
      recorded{"--record-take", o.recordTake, {}};
  if (!o.recordTake.empty() && !o.replace && access(o.recordTake.c_str(), F_OK) == 0) {
    refuse(o.recordTake + ": the file exists; --replace lets --record-take write over it");
    return 2;
  }
  if (!openOutputs({&trace, &state, &map, &html, &recorded})) return 2;

  records::RunOutputs outputs;
  if (trace.file.is_open()) outputs.trace = &trace.file;
  if (state.file.is_open()) outputs.state = &state.file;
  if (map.file.is_open()) outputs.map = &map.file;
  if (html.file.is_open()) outputs.page = &html.file;
  if (recorded.file.is_open()) {
    outputs.recordedTake = &recorded.file;
    outputs.recordedTakeComment = recordingComment(app.count("SCENARIO") == 0 ? "the built-in demo" : o.scenario, o.recordTake);
  }
  outputs.pageTitle = app.count("SCENARIO") == 0 ? "built-in demo" : o.scenario == "-" ? "standard input" : o.scenario;
  if (o.mapAt) outputs.mapAtMs = mapAt;
  outputs.mapLabeller = tools::stageLabel;
  if (!o.quiet) outputs.timeline = &std::cout;
  outputs.timelineOptions = timeline;
  outputs.keepEntries = false;
  outputs.traceName = o.trace;
  outputs.stateName = o.state;
  outputs.mapName = o.map;
  outputs.pageName = o.html;
  outputs.recordedTakeName = o.recordTake;
  outputs.timelineName = "standard output";
  const bool terminal = isatty(fileno(stderr)) != 0;
  if (terminal) outputs.progress = showProgress;

  keepThreadsOnOneCore();
  substitute::NativeSystem system;
  const records::RunResult result = records::runScenario(parsed.scenario, events, system, outputs);
  if (terminal) clearProgress();
  records::writeSummary(result, std::cout);
  // Standard output's own failure is told by main, with the reason its first write gave.
  const bool standardOutputFailed = standardOutput.error() != 0 || result.outputFailure.starts_with(outputs.timelineName + ": ");
  std::vector<std::string> failures{standardOutputFailed ? std::string() : result.outputFailure, closeOutput(trace),
                                    closeOutput(state), closeOutput(map), closeOutput(html), closeOutput(recorded)};
  reportWriteFailures(failures);
  const bool written = std::all_of(failures.begin(), failures.end(), [](const std::string& f) { return f.empty(); });
  if (timeline.thread && !std::binary_search(result.threadIds.begin(), result.threadIds.end(), *timeline.thread)) {
    refuse("--thread " + *o.thread + ": the run had no script thread " + *o.thread);
    return 2;
  }
  if (result.hadTake && !result.takeFinished) std::cerr << result.takeFailure << '\n';
  return result.failed || !written || (result.hadTake && !result.takeFinished) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is a failed write that ends the run, after which every file is closed whole.
#if defined(_WIN32)
  // The timeline and the summary are the same bytes as natively: no CR is added to a line's end.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
  StandardOutput standardOutput;
  // std::cout outlives main and is flushed at exit: it gets its own buffer back before this one
  // goes.
  std::streambuf* const stdioBuffer = std::cout.rdbuf(&standardOutput);
  // On a terminal the timeline shows each line as it happens.
  if (isatty(STDOUT_FILENO) != 0) std::cout << std::unitbuf;
  int status = simulate(argc, argv, standardOutput);
  std::cout.flush();
  std::cout.rdbuf(stdioBuffer);
  if (standardOutput.error() == EPIPE) endByClosedPipe();
  if (standardOutput.error() != 0) {
    std::cerr << "standard output: " << std::strerror(standardOutput.error()) << '\n';
    status = std::max(status, 1);
  }
  return status;
}
