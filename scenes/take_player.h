#pragma once
// The take player: decides when to press and release a take's keys, given what the stage says it
// did (its lines, stage/stage_lines.h) and a clock. It is pure: it presses nothing and reads no
// clock of its own, so the simulator (records/run.cpp, virtual time) and lumaset-takes.exe (the
// game, SendInput and a real clock) play a take alike.
//
// Use:
//   scenes::StageView view;                        // kept for the whole session, across takes
//   on every debug-output line of the game, a take running or not:  view.hear(text);
//   scenes::TakePlayer player(scenario.file, *scenario.take, view);
//   apply(player.start(now));                      // at the take's time, or the start key
//   on every debug-output line, while it runs:  apply(player.hear(text, now));
//   now and then, and at least by player.nextDeadline():  apply(player.tick(now));
//   when the game's window leaves the front:  apply(player.holdBack(now, why)); when it is back:
//   apply(player.goOn(now));
//   on every way out (Ctrl+C, a closed window, the start key again, the game gone):
//   apply(player.abort(now, why));
//   until !player.running(); then player.summary() tells what the take did.
// The player hears through the view it was given: a line handed to player.hear() is noted there
// too, so a caller hands each line to one of the two, never both.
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

// What the stage is doing, as far as its lines tell: the menu open, its last deed of each kind,
// whether it is ready for chords. A companion keeps one for the whole session and hands it every
// line of the game, so that a take started at any moment knows where the stage stands.
class StageView {
 public:
  // One line of the debug output, whoever wrote it; lines that are not the stage's are ignored.
  // The line read, or nothing.
  std::optional<StageLine> hear(std::string_view text);
  void note(const StageLine& line);

  const std::optional<StageLine>& openMenu() const { return openMenu_; }  // its opening or last move
  const std::optional<StageLine>& menuOpener() const { return menuOpener_; }  // the chord that opened it
  const std::optional<StageLine>& lastChord() const { return lastChord_; }  // the last chord or section line
  const std::optional<StageLine>& lastAct() const { return lastAct_; }  // the last line of any deed
  // The stage has said it is ready for chords, and has not begun again since.
  bool ready() const { return ready_; }

 private:
  std::optional<StageLine> openMenu_, menuOpener_, lastChord_, lastAct_;
  bool ready_ = false;
};

struct TakeAction {
  enum class Kind {
    stepStarted,  // what: the step as its line wrote it ("chord INSERT 1", "tap PRIOR 2 of 3")
    keysDown,     // keys: press these
    keysUp,       // keys: release these
    heard,        // what: a stage line the take listened to, as describeStageLine gives it
    stepDone,     // what: the step
    finished,     // the last step is done
    stopped,      // what: "FILE:LINE: why", or the abort's reason; keys are released before it
    corrected,    // what: a menu stepped past the value meant, and the player steps it back
    heldBack,     // what: why the take waits (the game's window is not in front); keys released
    wentOn,       // the take goes on after holdBack; its step's keys are pressed again
  };
  Kind kind = Kind::stepStarted;
  std::uint32_t timeMs = 0;
  std::vector<int> keys;
  std::string what;
  std::size_t line = 0;  // the step's line, 0 when none
  // stepDone: what the stage said that ended the step, as describeStageLine gives it ("" for a
  // pause, or a ready stage found at once)
  std::string said;
};
using TakeActions = std::vector<TakeAction>;

// What a take did, for the end of it.
struct TakeSummary {
  struct Choice {
    lumaset::stage_lines::Menu menu;
    std::string value;  // what the menu chose, as its confirm line says it
    std::size_t line;   // the step that chose it
  };
  std::size_t steps = 0;      // in the take
  std::size_t stepsDone = 0;  // of them, done
  std::uint32_t startMs = 0, endMs = 0;
  std::vector<Choice> choices;           // each menu's choice, in order
  std::vector<std::string> corrections;  // each correction made, as the corrected action said it
  bool finished = false;
  std::string failure;  // why it stopped, or ""
};

class TakePlayer {
 public:
  // The view is the caller's: it outlives the take, and the player notes every line it hears in
  // it.
  TakePlayer(std::string file, Take take, StageView& view);

  // Starts the first step. Called once.
  TakeActions start(std::uint32_t nowMs);
  // One line of the debug output, whoever wrote it; lines that are not the stage's are ignored.
  TakeActions hear(std::string_view text, std::uint32_t nowMs);
  // The clock has reached nowMs: a pause may end, a time-out may run out.
  TakeActions tick(std::uint32_t nowMs);
  // Stops the take at once, releasing every key it holds.
  TakeActions abort(std::uint32_t nowMs, std::string_view why);
  // The keys may not be pressed for now (the game's window is not in front): every key held goes
  // up and the step waits, its time-out paused, until goOn.
  TakeActions holdBack(std::uint32_t nowMs, std::string_view why);
  TakeActions goOn(std::uint32_t nowMs);
  bool heldBack() const { return heldBack_; }
  TakeSummary summary() const;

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
  const TakeStep& step() const { return take_.steps[stepIndex_]; }
  bool isMenuStep() const { return step().kind == StepKind::tap || step().kind == StepKind::pick; }
  void beginStep(std::uint32_t nowMs, TakeActions& out);
  void pressStepKeys(std::uint32_t nowMs, TakeActions& out);
  void press(std::vector<int> keys, std::uint32_t nowMs, TakeActions& out);
  void doneWithStep(std::uint32_t nowMs, const std::string& said, TakeActions& out);
  void releaseAll(std::uint32_t nowMs, TakeActions& out);
  void stop(std::uint32_t nowMs, std::string why, TakeActions& out);
  void heardLine(const StageLine& line, std::uint32_t nowMs, TakeActions& out);
  void heardMenuLine(const StageLine& line, std::uint32_t nowMs, TakeActions& out);
  void menuMoveAnswered(const StageLine& line, std::uint32_t nowMs, TakeActions& out);
  void unaskedMove(const StageLine& line, std::uint32_t nowMs, TakeActions& out);
  void pickNext(std::uint32_t nowMs, TakeActions& out);
  bool correctMenu(std::uint32_t nowMs, TakeActions& out);
  void resumeStep(std::uint32_t nowMs, TakeActions& out);
  bool answers(const StageLine& line) const;
  int keyToward(const std::string& value) const;
  std::string stepText() const;
  std::string stageDoing() const;
  std::string where() const;

  std::string file_;
  Take take_;
  StageView& view_;
  std::size_t stepIndex_ = 0;
  std::uint32_t tapsDone_ = 0;
  std::uint32_t stepStartMs_ = 0;
  std::uint32_t heldBackAtMs_ = 0;
  bool pressed_ = false;  // the step's own keys are wanted down
  std::vector<int> wanted_;  // the keys wanted down: held_, or what goes down once the take goes on
  bool started_ = false, ended_ = false, finished_ = false, heldBack_ = false;
  // What the open menu should show, as the take's steps have stepped it; a move the take did not
  // ask for (a release that reached the game late) is stepped back to it.
  std::optional<std::string> menuMeant_;
  bool correcting_ = false;  // the keys held step the menu back to menuMeant_
  std::optional<lumaset::stage_lines::Move> lastUnasked_;
  std::string failure_;
  std::vector<int> held_;
  TakeSummary summary_;
};

}  // namespace scenes
