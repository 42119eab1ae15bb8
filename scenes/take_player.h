#pragma once
// The take player: decides when to press and release a take's keys, given what the stage says it
// did (its lines, stage/stage_lines.h) and a clock. It is pure: it presses nothing and reads no
// clock of its own, so the simulator (records/run.cpp, virtual time) and lumaset-takes.exe (the
// game, SendInput and a real clock) play a take alike.
//
// Use:
//   scenes::TakePlayer player(scenario.file, *scenario.take);
//   apply(player.start(now));                      // at the take's time, or the start key
//   on every debug-output line:  apply(player.hear(text, now));
//   now and then, and at least by player.nextDeadline():  apply(player.tick(now));
//   on every way out (Ctrl+C, a closed window, the start key again):  apply(player.abort(now, why));
//   until !player.running().
// apply() carries out the actions in their order: keysDown and keysUp are the keys to press and
// release (virtual-key codes), the others are for showing. Every key pressed is released by the
// actions of the call that ends the take, whichever way it ends, so a caller that applies every
// action never leaves a key down.
//
// The player holds each step's keys until the stage's line for them comes: a chord until the
// stage has acted on that chord (a main-loop chord or a chord-section row, keys in either order),
// a menu key until the open menu has made the move it answers, SPACE until the mini-tutorial was
// skipped. A tap of a menu key presses only once a menu is open (it waits for one, within its
// time-out). A step not done within its time-out stops the take with "FILE:LINE: " and what the
// stage was doing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene.h"
#include "scenes/stage_line_reader.h"

namespace scenes {

struct TakeAction {
  enum class Kind {
    stepStarted,  // what: the step as its line wrote it ("chord INSERT 1", "tap PRIOR 2 of 3")
    keysDown,     // keys: press these
    keysUp,       // keys: release these
    heard,        // what: a stage line the take listened to, as describeStageLine gives it
    stepDone,     // what: the step
    finished,     // the last step is done
    stopped,      // what: "FILE:LINE: why", or the abort's reason; keys are released before it
  };
  Kind kind = Kind::stepStarted;
  std::uint32_t timeMs = 0;
  std::vector<int> keys;
  std::string what;
  std::size_t line = 0;  // the step's line, 0 when none
};
using TakeActions = std::vector<TakeAction>;

class TakePlayer {
 public:
  TakePlayer(std::string file, Take take);

  // Starts the first step. Called once.
  TakeActions start(std::uint32_t nowMs);
  // One line of the debug output, whoever wrote it; lines that are not the stage's are ignored.
  TakeActions hear(std::string_view text, std::uint32_t nowMs);
  // The clock has reached nowMs: a pause may end, a time-out may run out.
  TakeActions tick(std::uint32_t nowMs);
  // Stops the take at once, releasing every key it holds.
  TakeActions abort(std::uint32_t nowMs, std::string_view why);

  bool started() const { return started_; }
  bool running() const { return started_ && !ended_; }
  bool finished() const { return finished_; }
  // Why the take stopped before its end, or "".
  const std::string& failure() const { return failure_; }
  // The keys pressed and not yet released.
  const std::vector<int>& held() const { return held_; }
  // The next moment tick() has something to do (a pause's end, a time-out); nothing while it
  // waits for nothing but the stage.
  std::optional<std::uint32_t> nextDeadline() const;

 private:
  struct StageView {
    std::optional<StageLine> openMenu;  // its opening or last move, while a menu is open
    std::optional<StageLine> lastChord;  // the last chord or section line
  };

  const TakeStep& step() const { return take_.steps[stepIndex_]; }
  void beginStep(std::uint32_t nowMs, TakeActions& out);
  void pressStepKeys(std::uint32_t nowMs, TakeActions& out);
  void doneWithStep(std::uint32_t nowMs, TakeActions& out);
  void releaseAll(std::uint32_t nowMs, TakeActions& out);
  void stop(std::uint32_t nowMs, std::string why, TakeActions& out);
  bool answers(const StageLine& line) const;
  void note(const StageLine& line);
  std::string stepText() const;
  std::string stageDoing() const;
  std::string where() const;

  std::string file_;
  Take take_;
  StageView stage_;
  std::size_t stepIndex_ = 0;
  std::uint32_t tapsDone_ = 0;
  std::uint32_t stepStartMs_ = 0;
  bool pressed_ = false;  // the step's keys are down
  bool started_ = false, ended_ = false, finished_ = false;
  std::string failure_;
  std::vector<int> held_;
};

}  // namespace scenes
