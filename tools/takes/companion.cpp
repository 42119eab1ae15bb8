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
  if (!options_.record.empty() && !options_.replace && hands_.fileExists(options_.record)) {
    hands_.say(0, concat({options_.record, ": the file exists; --replace lets --record write over it"}), true);
    exitStatus_ = 2;
    return false;
  }
  if (!options_.take.empty()) {
    scene_ = readTake();
    if (!scene_) {
      exitStatus_ = 2;
      return false;
    }
  }
  say(0, {"lumaset-takes " LUMASET_VERSION ": listening for Lumaset's report",
          options_.launched ? "" : " (start the game now, if it is not running)"});
  if (!options_.record.empty())
    say(0, {"recording what the stage does into ", options_.record, " from Lumaset's report on; ", kRecordKeyName,
            " stops the recording and writes the file"});
  else
    say(0, {"  on the stage, press ", kRecordKeyName, " to record what you play as a take, and ", kRecordKeyName,
            " again to write it"});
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
  if (recorder_) recorder_->hear(text, nowMs - recordingSinceMs_);
}

void Companion::heardReport(std::uint32_t process, std::string_view text, std::uint32_t nowMs) {
  // A new report is a game loaded anew: a take playing into the old one stops there, and so does
  // a recording of it.
  constexpr std::string_view kLoadedAgain = "Lumaset was loaded again (the game was started again)";
  if (playing()) apply(player_->abort(nowMs, kLoadedAgain), nowMs);
  if (recorder_) stopRecording(nowMs, kLoadedAgain);
  // What the stage did in the game before is nothing to a game started again.
  if (reportAtMs_) {
    say(nowMs, {"the game was started again"});
    stage_ = scenes::StageView{};
  }
  reportAtMs_ = nowMs;
  say(nowMs, {"game (process ", std::to_string(process), "): ", shownLine(text)});
  if (watch_.state() == GameState::leftAlone) say(nowMs, {"Lumaset left this game alone: the stage will not run, and no take can play."});
  if (!options_.record.empty() && recordings_ == 0 && watch_.state() == GameState::patched) startRecording(nowMs);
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

// Why nothing can be done in the game now ("nothing is pressed: ..."), or "" when it can.
std::string Companion::whyNot(std::string_view nothing) const {
  if (watch_.state() == GameState::patched && watch_.gameRuns()) return "";
  if (watch_.state() == GameState::leftAlone) return concat({nothing, ": Lumaset left this game alone."});
  if (reportAtMs_) return concat({nothing, ": the game has gone. Start it again."});
  return concat({nothing, ": ", noReportAdvice(watch_)});
}

// No keys go anywhere without the game's report: in front may be any window.
void Companion::startTake(std::uint32_t nowMs) {
  if (const std::string why = whyNot("nothing is pressed"); !why.empty()) {
    say(nowMs, {why});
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
  if (recorder_) stopRecording(nowMs, who);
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
  if (recorder_) stopRecording(nowMs, why);
  say(nowMs, {"stopped: ", why, "; every key is up"});
  const bool unfinished = options_.startByClock ? !(player_ && player_->finished()) : wasPlaying;
  exitStatus_ = unfinished ? 1 : 0;
}

void Companion::recordKey(std::uint32_t nowMs) {
  if (recorder_) stopRecording(nowMs, concat({kRecordKeyName, " was pressed"}));
  else if (const std::string why = whyNot("nothing is recorded"); !why.empty()) say(nowMs, {why});
  else startRecording(nowMs);
}

void Companion::startRecording(std::uint32_t nowMs) {
  recordingPath_ = nextRecordingPath();
  recorder_.emplace();
  recordingSinceMs_ = nowMs;
  say(nowMs, {"recording into ", recordingPath_, ": play the scene; ", kRecordKeyName, " stops the recording and writes it"});
}

// The file named, the first time; then the first of NAME-2.EXT, NAME-3.EXT... that is not there.
std::string Companion::nextRecordingPath() const {
  const std::string first = options_.record.empty() ? std::string(kRecordedTakeName) : options_.record;
  if (recordings_ == 0 && ((options_.replace && !options_.record.empty()) || !hands_.fileExists(first))) return first;
  const std::size_t slash = first.find_last_of("/\\");
  const std::size_t dot = first.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? first.substr(0, dot) : first;
  const std::string extension = hasExtension ? first.substr(dot) : "";
  for (std::size_t n = 2;; ++n) {
    std::string candidate = concat({stem, "-", std::to_string(n), extension});
    if (!hands_.fileExists(candidate)) return candidate;
  }
}

// The take is written as it was recorded; a file that cannot be written loses nothing: the take
// is shown whole instead, to be kept by hand.
void Companion::stopRecording(std::uint32_t nowMs, std::string_view why) {
  const std::size_t steps = recorder_->steps();
  const std::string path = recordingPath_;
  const std::vector<std::string> comment = {
      concat({"A take recorded by lumaset-takes " LUMASET_VERSION " on ", hands_.wallClock(), " from play in the game: ",
              shownLine(watch_.report())}),
      concat({"Play it in the game with: lumaset-takes ", path, "  (", kStartKeyName, " on the stage starts it)"}),
      concat({"Rehearse it with: lumaset-sim ", path, "  (the walks were yours: for the simulator, add them as "
              "'at T player X Y Z' lines)"})};
  const std::string text = recorder_->file(comment);
  recorder_.reset();
  if (steps == 0) {
    say(nowMs, {"the recording stopped (", why, ") with nothing the stage did in it: no file written"});
    return;
  }
  const bool replace = recordings_ == 0 && options_.replace && path == options_.record;
  ++recordings_;
  const std::string failure = hands_.writeFile(path, text, replace);
  if (failure.empty()) {
    say(nowMs, {"recorded ", std::to_string(steps), " steps into ", path, " (", why, "); play it with lumaset-takes ", path});
    return;
  }
  say(nowMs, {"cannot write ", path, ": ", failure, "; the take follows, to keep by hand:"});
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    say(nowMs, {"  ", text.substr(from, end - from)});
    from = end == std::string::npos ? text.size() : end + 1;
  }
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
