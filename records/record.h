#pragma once
// The records of a run: the runner that plays a scene on the substitute host and what a run
// leaves: the trace (JSON Lines) and the readable timeline, both written as the run goes, the
// final state (JSON) and the map (SVG).
//
// The runner reaches the system only through SystemHooks, so the native simulator and the fake
// host executable under Wine play the same scenario alike and write byte-identical traces.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene.h"
#include "substitute/substitute_host.h"
#include "substitute/world_model.h"

namespace records {

using namespace scenes;
using namespace substitute;

// One line of the record of a run.
struct TraceEntry {
  enum class Kind { command, text, event, warning, key, said };
  Kind kind = Kind::event;
  std::uint32_t timeMs = 0;
  std::int32_t thread = 0;          // command, text, warning, key, said: the twin's thread id; event:
                                    // the thread a start or end is about, or 0
  std::vector<std::uint8_t> bytes;  // command: opcode to last parameter
  std::string effect;               // command: the world's words for it
  std::vector<std::string> names;   // command: what each parameter's variable holds, or ""
  ShownText text{};                 // text
  std::string what;                 // event, warning; said: the line of debug output
  std::string source;               // event: "scenario", "host" or "take"
  int virtualKey = 0;               // key
  bool down = false;                // key
};

struct ThreadSeen {
  std::int32_t id;
  std::string name;  // the name the thread gave itself, or ""
};

// The summary lists this many threads and warnings; it counts them all.
inline constexpr std::size_t kMostListedThreads = 16;
inline constexpr std::size_t kMostListedWarnings = 20;

struct RunResult {
  std::uint32_t endMs = 0;  // the virtual time the host reached
  std::uint32_t frameMs = 0;
  std::size_t commands = 0;
  std::size_t texts = 0;
  std::vector<std::int32_t> threadIds;  // every script thread that issued a command, by id
  std::vector<ThreadSeen> threads;       // by id, the first kMostListedThreads
  std::size_t warningCount = 0;
  std::vector<Warning> warnings;  // the first kMostListedWarnings
  bool failed = false;
  std::string failure;
  // The take, when the scene has one: whether it played to its end, and else why it stopped.
  bool hadTake = false;
  bool takeFinished = false;
  std::string takeFailure;
  // Timed presses whose keys the system never read down together while they were held, each
  // named "FILE:LINE: KEYS was held MS ms but never read down together" (the first
  // kMostListedWarnings).
  std::size_t missedPressCount = 0;
  std::vector<std::string> missedPresses;
  // The output that could not be written ("" when all could), and why; the run stopped there.
  std::string outputFailure;
  std::vector<TraceEntry> entries;  // with RunOutputs::keepEntries: in time order
};

// What the timeline shows of a run.
struct TimelineOptions {
  bool keys = false;  // a line for each key read
  std::uint32_t fromMs = 0;
  std::uint32_t toMs = UINT32_MAX;    // lines from fromMs to toMs, both included
  std::optional<std::int32_t> thread;  // only the lines of this script thread
  bool textsOnly = false;              // only what the player sees
  bool all = false;                    // every line as it came: no pass said in one line, nothing folded
};

// How the map and the page name a path's entity on the stage ("group 1 ped 1", "car 2"), or ""
// for one in no stage slot. Called only between the host's frames.
using MapLabeller = std::function<std::string(const Path& path)>;

// Where a run writes, each as it goes. Open files in binary mode (openOutput) so that lines end in
// "\n" on every system and traces compare byte for byte. A stream that fails stops the run.
struct RunOutputs {
  std::ostream* trace = nullptr;
  std::ostream* state = nullptr;
  // Called now and then with the virtual time reached and the time the run ends.
  std::function<void(std::uint32_t nowMs, std::uint32_t endMs)> progress;
  std::ostream* timeline = nullptr;
  TimelineOptions timelineOptions{};
  std::ostream* map = nullptr;              // an SVG picture of the scene
  std::ostream* page = nullptr;             // a page of the run over time, written at its end
  std::string pageTitle{};
  std::optional<std::uint32_t> mapAtMs{};    // drawn before the first frame at or after it; else at the end
  MapLabeller mapLabeller{};
  bool keepEntries = true;  // every entry in RunResult::entries, for callers that look at them
  // The take the run's deeds make (scenes/take_recorder.h), written at its end, starting with
  // these comment lines; the scene's walks, resets and shutdowns are kept among its steps.
  std::ostream* recordedTake = nullptr;
  std::vector<std::string> recordedTakeComment{};
  // The names the outputs are reported by when they cannot be written.
  std::string traceName = "the trace", stateName = "the state", timelineName = "the timeline", mapName = "the map",
              pageName = "the page", recordedTakeName = "the recorded take";
};

// Plays the scenario on a substitute host of its own, attached to the given system, writing the
// outputs as it goes and the state at the end. A failed run stops at once and applies no further
// events.
RunResult runScenario(const Scenario& scenario, SystemHooks& system, const RunOutputs& outputs);
// The same with the scene's events read as the run reaches them (scenes::streamScenario): the
// scenario gives the settings and the end. Events that stop before the scene's end (the file
// changed under the run) stop the run there, failed with their reason.
RunResult runScenario(const Scenario& scenario, SceneEvents& events, SystemHooks& system, const RunOutputs& outputs);

// Writers of the record of a run (trace_json.cpp, timeline.cpp, map.cpp).
std::string traceLine(const TraceEntry& entry);  // one JSON object, without the line's end
void writeTrace(const std::vector<TraceEntry>& entries, std::ostream& out);
// The state at the end, with the warnings of the run (how many, and the first ones).
void writeState(const SubstituteHost& host, std::ostream& out, std::size_t warningCount = 0,
                const std::vector<Warning>& firstWarnings = {});
// The map of the stage area: what stood where and how it moved, with a scale and a legend.
void writeMap(const WorldModel& world, std::uint32_t timeMs, const MapLabeller& labeller, std::ostream& out);

// The timeline, written line by line as the entries come: each thread's repeated blocks folded,
// each idle pass of the stage's main loop said in one line (timeline.cpp), which holds back at
// most a few hundred lines; with TimelineOptions::all every line as it came.
class TimelineWriter {
 public:
  explicit TimelineWriter(std::ostream& out, TimelineOptions options = {});
  ~TimelineWriter();
  TimelineWriter(const TimelineWriter&) = delete;
  TimelineWriter& operator=(const TimelineWriter&) = delete;
  void take(const TraceEntry& entry);
  // Writes what is held back; the writer takes nothing more.
  void finish();

 private:
  struct Folder;
  TimelineOptions options_;
  std::unique_ptr<Folder> folder_;
  std::ostream& out_;
};
void writeTimeline(const std::vector<TraceEntry>& entries, std::ostream& out);
void writeSummary(const RunResult& result, std::ostream& out);

// Opens a file for writing in binary mode; false when it cannot be opened.
bool openOutput(const std::string& path, std::ofstream& out);

// Helpers of the writers, shared by the tools.
std::string toUtf8(std::u16string_view text);
// A text as the player sees it: "~r~" and "~b~" open an emphasis shown as '*' and '_', "~h~"
// closes it with the same mark, "~1~" stands for the number of a number text.
std::string renderText(std::u16string_view text, std::optional<std::int32_t> number);
// A command decoded from its bytes: its name and its arguments, a variable by what it holds
// (names[i], "car 3") or else as "$k" for local slot k.
std::string describeCommand(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& names = {});
// What one line of the timeline says happened, without its time, who acted and the world's words
// for a command's effect: a command as describeCommand gives it, a text as
// "SCREEN STYLE: TEXT  (KEY, MS ms)", a warning as "WARNING: WHAT", a key read as
// "key NAME: down" or "key NAME: up", a stage line as "SAYS chord INSERT 1" and any other line of
// debug output as "DEBUG OUTPUT: TEXT", an event as it was noted. The script expectations of
// tests/scripts compare with exactly these words.
std::string describeEntry(const TraceEntry& entry);
// A line of the timeline without its time: who acted, padded, then what happened and, for a
// command, "  -> " and the world's words for its effect.
std::string timelineText(const TraceEntry& entry);
// A number as the state writes it: the float's shortest decimal, as JSON gives that double
// ("2.47", "10.0").
std::string stateNumber(float value);

}  // namespace records
