#include "tools/takes/companion.h"

#include "bridge/version.h"
#include "scenes/stage_line_reader.h"

namespace takes {
namespace {

using scenes::concat;
using scenes::TakeAction;

constexpr std::string_view kNotInFront = "the game's window is not in front";

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out.append(out.empty() ? "" : ", ").append(part);
  return out;
}

}  // namespace

std::string keyNames(std::span<const int> keys) {
  std::string names;
  for (int key : keys) names.append(names.empty() ? "" : " ").append(scenes::keyName(key));
  return names;
}

Companion::Companion(CompanionOptions options, Hands& hands) : options_(std::move(options)), hands_(hands) {}

void Companion::say(std::uint32_t ms, std::initializer_list<std::string_view> parts) { hands_.say(ms, concat(parts)); }

void Companion::detail(std::uint32_t ms, std::initializer_list<std::string_view> parts) {
  if (options_.verbose) hands_.say(ms, concat(parts));
}

std::uint32_t Companion::gameProcess() const { return watch_.gameRuns() ? watch_.gameProcess() : 0; }

// The take file as it is now, or nothing when it has faults (every one said) or holds no take.
std::optional<scenes::Scenario> Companion::readTake() {
  scenes::ParsedScenario parsed = scenes::loadScenario(options_.take);
  if (parsed.error) {
    for (const scenes::ScenarioError& error : parsed.errors) hands_.say(0, error.message(), true);
    return std::nullopt;
  }
  if (!parsed.scenario.take) {
    hands_.say(0, concat({options_.take, ": holds no take ('at T take' and its steps): nothing to play"}), true);
    return std::nullopt;
  }
  return std::move(parsed.scenario);
}

bool Companion::begin() {
  if (!options_.take.empty()) {
    scene_ = readTake();
    if (!scene_) {
      exitStatus_ = 2;
      return false;
    }
  }
  say(0, {"lumaset-takes " LUMASET_VERSION ": listening for Lumaset's report",
          options_.launched ? "" : " (start the game now, if it is not running)"});
  if (options_.take.empty()) return true;
  say(0, {"take ", scene_->file, ": ", std::to_string(scene_->take->steps.size()), " steps"});
  if (!scene_->events.empty()) say(0, {"  its timed lines are the simulator's: they are not played here"});
  if (!options_.startByClock)
    say(0, {"  on the stage, press ", kStartKeyName, " to play it (the file is read again each time), and again to stop it"});
  return true;
}

void Companion::hear(std::uint32_t process, std::string_view text, std::uint32_t nowMs) {
  switch (watch_.hear(process, text)) {
    case Heard::ignored: return;
    case Heard::otherVersion:
      say(nowMs, {"another Lumaset said: ", shownLine(text), " (this lumaset-takes reads Lumaset " LUMASET_VERSION ")"});
      return;
    case Heard::otherGame:
      say(nowMs, {"process ", std::to_string(process), " said Lumaset's report while the game (process ",
                  std::to_string(watch_.gameProcess()), ") still runs: ignored"});
      return;
    case Heard::report: heardReport(process, text, nowMs); return;
    case Heard::fromTheGame: break;
  }
  const std::optional<scenes::StageLine> stage = scenes::readStageLine(text);
  const std::string shown = stage ? concat({"stage: ", scenes::describeStageLine(*stage)}) : concat({"game: ", shownLine(text)});
  if (playing()) detail(nowMs, {shown});
  else say(nowMs, {shown});
  // As the simulator hands them on: to the take's player once there is one, which notes each in
  // the stage's view, running or not.
  if (player_) apply(player_->hear(text, nowMs), nowMs);
  else stage_.hear(text);
}

void Companion::heardReport(std::uint32_t process, std::string_view text, std::uint32_t nowMs) {
  // A new report is a game loaded anew: a take playing into the old one stops there.
  if (playing()) apply(player_->abort(nowMs, "Lumaset was loaded again (the game was started again)"), nowMs);
  // What the stage did in the game before is nothing to a game started again.
  if (reportAtMs_) {
    say(nowMs, {"the game was started again"});
    stage_ = scenes::StageView{};
  }
  reportAtMs_ = nowMs;
  say(nowMs, {"game (process ", std::to_string(process), "): ", shownLine(text)});
  if (watch_.state() == GameState::leftAlone) say(nowMs, {"Lumaset left this game alone: the stage will not run, and no take can play."});
}

void Companion::startKey(std::uint32_t nowMs) {
  if (playing()) {
    apply(player_->abort(nowMs, concat({kStartKeyName, " was pressed"})), nowMs);
    return;
  }
  if (options_.take.empty() || options_.startByClock) return;
  scene_ = readTake();
  if (!scene_) {
    say(nowMs, {"nothing is pressed: take ", options_.take, " has faults (above). Mend it, then press ", kStartKeyName, " again"});
    return;
  }
  startTake(nowMs);
}

// No keys go anywhere without the game's report: in front may be any window.
void Companion::startTake(std::uint32_t nowMs) {
  if (watch_.state() != GameState::patched || !watch_.gameRuns()) {
    if (watch_.state() == GameState::leftAlone) say(nowMs, {"nothing is pressed: Lumaset left this game alone."});
    else if (reportAtMs_) say(nowMs, {"nothing is pressed: the game has gone. Start it again."});
    else say(nowMs, {"nothing is pressed: ", noReportAdvice(watch_)});
    if (options_.startByClock) exitStatus_ = 1;
    return;
  }
  ++plays_;
  say(nowMs, {"take ", std::to_string(plays_), " starts: ", scene_->file});
  player_.emplace(scene_->file, *scene_->take, stage_);
  stepPressed_.clear();
  apply(player_->start(nowMs), nowMs);
  if (!front_) apply(player_->holdBack(nowMs, kNotInFront), nowMs);
}

void Companion::gameGone(std::uint32_t nowMs) {
  if (!watch_.gameRuns()) return;
  watch_.gameEnded();
  hands_.releaseAll();
  const std::string who = concat({"the game (process ", std::to_string(watch_.gameProcess()), ") has gone"});
  if (playing()) apply(player_->abort(nowMs, who), nowMs);
  say(nowMs, {who, ": every key is up.", options_.launched ? "" : " Start it again to play a take."});
}

void Companion::inFront(bool front, std::uint32_t nowMs) {
  if (front == front_) return;
  front_ = front;
  if (!playing()) return;
  // Out of front, the keys the take holds go up and its time-out waits; back, they go down again
  // and the take goes on where it was.
  if (front) apply(player_->goOn(nowMs), nowMs);
  else apply(player_->holdBack(nowMs, kNotInFront), nowMs);
}

void Companion::tick(std::uint32_t nowMs) {
  // By the clock, without a report the take's time counts from the companion's start, and it
  // is refused then.
  if (options_.startByClock && scene_ && !player_ && !exitStatus_ &&
      nowMs >= reportAtMs_.value_or(0) + scene_->take->startMs)
    startTake(nowMs);
  if (playing()) apply(player_->tick(nowMs), nowMs);
}

void Companion::close(std::uint32_t nowMs, std::string_view why) {
  const bool wasPlaying = playing();
  if (wasPlaying) apply(player_->abort(nowMs, why), nowMs);
  hands_.releaseAll();
  say(nowMs, {"stopped: ", why, "; every key is up"});
  const bool unfinished = options_.startByClock ? !(player_ && player_->finished()) : wasPlaying;
  exitStatus_ = unfinished ? 1 : 0;
}

void Companion::apply(const scenes::TakeActions& actions, std::uint32_t ms) {
  for (const TakeAction& action : actions) {
    switch (action.kind) {
      case TakeAction::Kind::stepStarted:
        stepPressed_.clear();
        detail(ms, {scene_->file, ":", std::to_string(action.line), ": ", action.what});
        break;
      case TakeAction::Kind::keysDown: pressKeys(action, ms); break;
      case TakeAction::Kind::keysUp:
        hands_.release(action.keys);
        detail(ms, {"  up ", keyNames(action.keys)});
        break;
      case TakeAction::Kind::heard: break;  // every stage line was shown as it came
      case TakeAction::Kind::stepDone: stepEnded(action, ms); break;
      case TakeAction::Kind::corrected: say(ms, {"  corrected: ", action.what}); break;
      case TakeAction::Kind::heldBack: say(ms, {"the take waits (its time-out paused): ", action.what}); break;
      case TakeAction::Kind::wentOn: say(ms, {"the game's window is in front again: the take goes on with ", action.what}); break;
      case TakeAction::Kind::finished:
        say(ms, {"the take played to its end"});
        takeEnded(ms);
        break;
      case TakeAction::Kind::stopped:
        say(ms, {"the take stopped: ", action.what});
        takeEnded(ms);
        break;
    }
  }
}

// Keys go down only while the game's window is in front: a take started out of front is held
// back at once, before any of its keys could reach another window.
void Companion::pressKeys(const TakeAction& action, std::uint32_t ms) {
  for (int key : action.keys) stepPressed_.push_back(key);
  if (!front_) {
    detail(ms, {"  not pressed (the game's window is not in front): ", keyNames(action.keys)});
    return;
  }
  if (!hands_.press(action.keys)) say(ms, {"  Windows took no key of ", keyNames(action.keys)});
  else detail(ms, {"  down ", keyNames(action.keys)});
}

// One line a step: the step, the keys it pressed and what the stage said that ended it.
void Companion::stepEnded(const TakeAction& action, std::uint32_t ms) {
  std::string line = concat({scene_->file, ":", std::to_string(action.line), ": ", action.what});
  if (!stepPressed_.empty()) line.append(" (pressed ").append(keyNames(stepPressed_)).append(")");
  if (!action.said.empty()) line.append(": the stage said ").append(action.said);
  say(ms, {line});
  stepPressed_.clear();
}

// The take's summary: its steps, its time, what each menu chose and every correction.
void Companion::takeEnded(std::uint32_t nowMs) {
  const scenes::TakeSummary summary = player_->summary();
  std::vector<std::string> choices;
  for (const scenes::TakeSummary::Choice& choice : summary.choices)
    choices.push_back(concat({lumaset::stage_lines::nameOf(choice.menu), " ", choice.value, " (line ",
                              std::to_string(choice.line), ")"}));
  say(nowMs, {"summary: ", std::to_string(summary.stepsDone), " of ", std::to_string(summary.steps), " steps in ",
              scenes::formatTime(summary.endMs - summary.startMs)});
  say(nowMs, {"  menus chose: ", choices.empty() ? "nothing" : joined(choices)});
  say(nowMs, {"  corrections: ", summary.corrections.empty() ? "none" : joined(summary.corrections)});
  if (options_.startByClock) exitStatus_ = player_->finished() ? 0 : 1;
  else if (!options_.take.empty()) say(nowMs, {"press ", kStartKeyName, " on the stage to play the take again"});
}

}  // namespace takes
