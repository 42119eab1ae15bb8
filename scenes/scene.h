#pragma once
// Scenes: what happens on the host's side of a run (keys, player moves, resets, shutdowns) at set
// virtual times, as a scene file writes it. The language needs neither the substitute host nor
// Windows, so the simulator and the programs that play scenes into the game read it alike.
//
// The scene language, one instruction a line, '#' starting a comment, times in virtual ms
// since the host started:
//   set frame-ms N              length of a frame (default 20)        these come before any 'at'
//   set model-load-frames N     frames a model takes to load (default 3)
//   at T down KEY...            keys go down at T
//   at T up KEY...              keys go up at T
//   at T press KEY... for MS    keys go down at T and up at T + MS
//   at T player X Y Z           the host moves the player there, as if walked
//   at T reset                  the host starts its scripts afresh
//   at T shutdown               the host ends its scripts
//   run T                       run until T; the last instruction
// The times of the 'at' lines and of 'run' never go back. An event at T is applied before the
// first frame that starts at or after T; events of equal time apply in the order of their lines.
//
// A take: steps that run one after another, each when the one before it is done, waiting for
// what the stage says it did (stage/stage_lines.h) rather than for a clock. The timed lines above
// may stand among them and keep their times.
//   set step-timeout MS         how long a step may take before the take stops (default 10000,
//                               at most an hour)
//   at T take                   the steps that follow start at T (in the game: at the start key)
//   ready [within MS]           wait until the stage is ready for chords: its welcome and
//                               mini-tutorial over (at once when it already is)
//   chord KEY KEY [within MS]   hold both keys until the stage has acted on that chord, then
//                               release them together; the stage acting on another chord while
//                               they are held stops the take
//   tap KEY [N] [within MS]     N times (1 if left out, at most the menu's length): hold the key
//                               until the stage has acted on it, then release it: a menu key in
//                               the open menu (the tap waits for a menu to open), SPACE in the
//                               mini-tutorial
//   pick VALUE [within MS]      step the open menu the shortest way round until it shows VALUE
//                               (the number or name its line says: an hour, a model id, a model's
//                               name), then choose it with BACKSPACE
//   pause MS                    wait MS after the step before is done (at most an hour)
//   door N [within MS]          wait until the player has been taken through door N, either way
// Keys go by the names of the system's list (platform/keys.h) or as GAME KEYS prints them (PAGE
// UP, LEFT SHIFT, COMMA), letters in either case; a '+' between keys is allowed ("INSERT + 1").
// A step that is not done within its time-out (at most an hour) stops the take, with every key it
// held released. A menu that steps past the value a step meant (a release that reached the game
// late) is stepped back, and the take says so.
// A file may be UTF-8 or, with its byte-order mark, UTF-16; lines end in LF, CR LF or CR.
//
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace scenes {

inline constexpr std::uint32_t kDefaultStepTimeoutMs = 10000;
// The longest pause or time-out a take may ask for.
inline constexpr std::uint32_t kLongestStepMs = 3600000;

// What a scene sets before its first event: the host's frame, how long models take to load and
// how long a step of its take may take.
struct SceneSettings {
  std::uint32_t frameMs = 20;
  std::uint32_t modelLoadFrames = 3;
  std::uint32_t stepTimeoutMs = kDefaultStepTimeoutMs;
};

// A point of the world, in the host's units.
struct Point {
  float x, y, z;
};

// Besides the names of the system's own list of keys and their keyboard names (platform/keys.h),
// scenes accept these.
struct KeyName {
  std::string_view name;
  int code;
};

inline constexpr KeyName kKeyAliases[] = {
    {"PAGEUP", lumaset::virtualKey(lumaset::Key::pageUp)},
    {"PAGEDOWN", lumaset::virtualKey(lumaset::Key::pageDown)},
};

// The virtual-key code of a key name, letters compared without regard to case.
std::optional<int> virtualKeyFor(std::string_view name);

enum class EventKind { keysDown, keysUp, movePlayer, reset, shutdown };

struct ScenarioEvent {
  std::uint32_t timeMs = 0;
  EventKind kind = EventKind::keysDown;
  std::vector<std::string> keyNames;  // upper case, as the scenario wrote them
  std::vector<int> keys;              // their virtual-key codes
  Point position{0, 0, 0};             // movePlayer
  std::uint32_t pressMs = 0;           // the down of 'press ... for MS': MS; else 0
  std::size_t line = 0;
};

enum class StepKind { chord, tap, pause, door, pick, ready };

// One step of a take, as its line wrote it.
struct TakeStep {
  StepKind kind = StepKind::chord;
  std::vector<int> keys;              // chord: its two keys; tap: its one key (virtual-key codes)
  std::vector<std::string> keyNames;  // upper case, as the line wrote them
  std::uint32_t count = 1;            // tap: how many times
  std::uint32_t ms = 0;               // pause: how long
  std::size_t door = 0;               // door: which (1 to 22)
  std::string value;                  // pick: the value, as the menu's line says it
  std::uint32_t timeoutMs = 0;        // chord, tap (each time), door: the most it may take
  std::size_t line = 0;
};

struct Take {
  std::uint32_t startMs = 0;  // when the simulator starts it
  std::size_t line = 0;       // of its 'at T take'
  std::vector<TakeStep> steps;
};

struct Scenario {
  std::string file;
  SceneSettings options;
  std::vector<ScenarioEvent> events;  // by time; equal times in the order of their lines
  std::uint32_t endMs = 0;
  std::optional<Take> take;  // a scene has at most one
};

struct ScenarioError {
  std::string file;
  std::size_t line = 0;  // 0 when the fault is the file itself
  std::string reason;
  // "file:line: reason", or "file: reason" without a line.
  std::string message() const;
};

// A scenario with bad lines reports this many; the rest are not looked for.
inline constexpr std::size_t kMostErrors = 20;

struct ParsedScenario {
  Scenario scenario;
  std::optional<ScenarioError> error;  // the first bad line; the scenario is then not to be run
  std::vector<ScenarioError> errors;   // every one, in the order of the lines, up to kMostErrors
                                       // and a note that more follow
};

// The events of a scene in the order they apply, one at a time.
class SceneEvents {
 public:
  virtual ~SceneEvents() = default;
  // The next event, or nullptr after the last or once the scene could not be read on.
  virtual const ScenarioEvent* next() = 0;
  // Why the events stopped before the scene's own end ("FILE: ..."), or "".
  virtual std::string failure() const { return {}; }
};

// The events of a scene held whole (Scenario::events).
class HeldEvents final : public SceneEvents {
 public:
  explicit HeldEvents(const std::vector<ScenarioEvent>& events) : events_(events) {}
  const ScenarioEvent* next() override;

 private:
  const std::vector<ScenarioEvent>& events_;
  std::size_t at_ = 0;
};

// A scene file checked whole, as loadScenario checks it, and then played as it is read: its
// events are read again, line by line, as the run reaches them, so that a scene of any length
// needs the same memory (from standard input, which cannot be read twice, the text is held).
// The parsed scene holds no events; a scene with faults has none to play. A file changed under
// the run, so that a line reads differently, ends the events with the reason (failure()).
struct StreamedScenario {
  ParsedScenario parsed;
  std::unique_ptr<SceneEvents> events;
};
StreamedScenario streamScenario(const std::string& path);

// The name a scenario read from standard input goes by.
inline constexpr const char* kStandardInput = "standard input";

ParsedScenario parseScenario(std::string_view text, const std::string& file);
// Reads the file, or standard input for "-". A file that cannot be read is one error, with the
// reason (it does not exist, it is a directory, permission denied).
ParsedScenario loadScenario(const std::string& path);
// What to add to "unknown key name 'NAME'": the nearest known names, or for a key that the stage
// reads as a left and a right key, those two.
std::string unknownKeyHint(std::string_view name);
// What to add to "unknown event 'NAME'" and the like: the nearest of the known names, letters
// compared without regard to case, or "" when none is near.
std::string nearestNamesHint(std::string_view name, std::span<const std::string_view> known);

// Words shared by the scene language and the records of a run.
// The parts joined; builds messages without the prepending string operators, whose inlined
// copies the cross compiler misreads as overlapping.
std::string concat(std::initializer_list<std::string_view> parts);
// The shortest decimal that reads back as the same float; never "-0".
std::string formatNumber(float value);
// "mm:ss.mmm"; minutes beyond 99 take more digits.
std::string formatTime(std::uint32_t ms);
// The name of a virtual key, as scenes write it ("SPACE", "LSHIFT"), or its number in hex.
std::string keyName(int virtualKey);

}  // namespace scenes
