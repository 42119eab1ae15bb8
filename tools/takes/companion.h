#pragma once
// The companion's decisions, apart from Windows: what lumaset-takes.exe says and presses for what
// it hears on the debug output, for the start key, and for what becomes of the game (its process
// ends, its window leaves the front). It is portable and reads no clock of its own, so the native
// tests play a whole evening through it; lumaset_takes.cpp only carries its deeds out (SendInput,
// the console) and tells it what Windows says.
//
// One companion serves a whole evening: it remembers the report it heard and the process that
// said it, hears a new report once that process has ended (the game started again), and plays its
// take again at each press of the start key, reading the file anew each time. Keys go down only
// while the game's report says the stage can run and the game's window is in front; a take whose
// game leaves the front waits, its time-out paused, and goes on when it is back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene.h"
#include "scenes/take_player.h"
#include "scenes/take_recorder.h"
#include "tools/takes/report_watch.h"

namespace takes {

// What the companion does, carried out by whoever drives it.
class Hands {
 public:
  virtual ~Hands() = default;
  // Virtual-key codes to press; false when none went down.
  virtual bool press(std::span<const int> keys) = 0;
  virtual void release(std::span<const int> keys) = 0;
  // Every key the hands hold goes up, whoever pressed it.
  virtual void releaseAll() = 0;
  // One line for the user, said at ms since the companion began; `fault` lines are a take file's
  // faults (the standard error).
  virtual void say(std::uint32_t ms, std::string_view line, bool fault = false) = 0;
  // A recorded take's file: whether one is there, and writing one ("" when written, else why).
  // Without `replace`, a file that is there is never written over.
  virtual bool fileExists(const std::string& path) = 0;
  virtual std::string writeFile(const std::string& path, const std::string& text, bool replace) = 0;
  // The date and time of day, for a recording's first line: "2027-01-04 00:12 UTC".
  virtual std::string wallClock() = 0;
};

struct CompanionOptions {
  std::string take;           // the take file, "" to show what the stage says only
  bool startByClock = false;  // one play, at its 'at T take' time after the report, then the end
  bool verbose = false;       // each key, each stage line and each step's start as well
  bool launched = false;      // the game is started by lumaset-takes itself
  std::string record;         // record from the game's report on into this file; "" records only
                              // on the record key, into kRecordedTakeName and its like
  bool replace = false;       // the first recording may write over `record`
};

// The record key's name and code: F2, a key the stage never reads.
inline constexpr std::string_view kRecordKeyName = "F2";
inline constexpr int kRecordKey = 0x71;
// Where the record key records when no file was named; the next recordings go into NAME-2.scn,
// NAME-3.scn and on, whichever is free.
inline constexpr std::string_view kRecordedTakeName = "recorded.scn";

// The start key's name and code: F3, a key the stage never reads.
inline constexpr std::string_view kStartKeyName = "F3";
inline constexpr int kStartKey = 0x72;

class Companion {
 public:
  Companion(CompanionOptions options, Hands& hands);

  // With a take, reads and checks it, then says what the companion listens for. False, every
  // fault said, when the take file has faults or holds no take: there is nothing to listen for.
  bool begin();
  // One line of the debug output, and the process that said it.
  void hear(std::uint32_t process, std::string_view text, std::uint32_t nowMs);
  // The start key went down (a press, not a key held).
  void startKey(std::uint32_t nowMs);
  // The record key went down: a recording starts, or the one running stops and is written.
  void recordKey(std::uint32_t nowMs);
  // The game's process has ended.
  void gameGone(std::uint32_t nowMs);
  // Whether the game's window is in front of every other, told whenever it may have changed.
  void inFront(bool front, std::uint32_t nowMs);
  // The clock has reached nowMs.
  void tick(std::uint32_t nowMs);
  // The companion is closed (Ctrl+C, its window, the session's end): every key goes up.
  void close(std::uint32_t nowMs, std::string_view why);

  // The exit status once the companion is done: closed, or its one take by the clock over.
  std::optional<int> exitStatus() const { return exitStatus_; }
  // The game's process while it runs, else 0.
  std::uint32_t gameProcess() const;
  GameState gameState() const { return watch_.state(); }
  bool playing() const { return player_ && player_->running(); }

 private:
  std::optional<scenes::Scenario> readTake();
  void heardReport(std::uint32_t process, std::string_view text, std::uint32_t nowMs);
  void startTake(std::uint32_t nowMs);
  // Carries the player's actions out; they all happen now (the player's clock may be behind).
  void apply(const scenes::TakeActions& actions, std::uint32_t nowMs);
  void pressKeys(const scenes::TakeAction& action, std::uint32_t nowMs);
  void stepEnded(const scenes::TakeAction& action, std::uint32_t nowMs);
  void takeEnded(std::uint32_t nowMs);
  std::string whyNot(std::string_view nothing) const;
  void startRecording(std::uint32_t nowMs);
  void stopRecording(std::uint32_t nowMs, std::string_view why);
  std::string nextRecordingPath() const;
  void say(std::uint32_t ms, std::initializer_list<std::string_view> parts);
  void detail(std::uint32_t ms, std::initializer_list<std::string_view> parts);

  CompanionOptions options_;
  Hands& hands_;
  ReportWatch watch_;
  bool front_ = false;
  std::optional<scenes::Scenario> scene_;
  // Every line of the game's, heard from the first: a take started at any moment knows where the
  // stage stands. Once a take has been played, its player hears for it (the simulator's way).
  scenes::StageView stage_;
  std::optional<scenes::TakePlayer> player_;
  std::size_t plays_ = 0;
  std::vector<int> stepPressed_;  // every key the step being played has pressed
  std::optional<std::uint32_t> reportAtMs_;
  // The recording running, since when, into which file; and how many were written.
  std::optional<scenes::TakeRecorder> recorder_;
  std::uint32_t recordingSinceMs_ = 0;
  std::string recordingPath_;
  std::size_t recordings_ = 0;
  std::optional<int> exitStatus_;
};

// The names of virtual-key codes, space-separated: "INSERT 1".
std::string keyNames(std::span<const int> keys);

}  // namespace takes
