// The take player: one step at a time, each step's keys held until the stage's line for them.
#include "scenes/take_player.h"

#include <algorithm>
#include <utility>

#include "scenes/menu_rings.h"

namespace scenes {
namespace {

using lumaset::stage_lines::Deed;
using lumaset::stage_lines::Menu;
using lumaset::stage_lines::Move;

constexpr int kSkipKey = lumaset::virtualKey(lumaset::Key::space);
constexpr int keyOf(Move move) { return lumaset::virtualKey(lumaset::stage_lines::moveKeys[static_cast<std::size_t>(move)]); }
constexpr int kUpKey = keyOf(Move::up), kDownKey = keyOf(Move::down), kChooseKey = keyOf(Move::confirm);

// The move of the open menu that a menu key answers, or nothing for a key no menu reads.
std::optional<Move> moveFor(int key) {
  for (Move move : {Move::up, Move::down, Move::confirm})
    if (keyOf(move) == key) return move;
  return std::nullopt;
}

// Either order matches, since the step presses both keys together and the stage's line may name
// them the other way round.
bool sameChord(const StageLine& line, const std::vector<int>& keys) {
  if (keys.size() != 2) return false;
  return (line.first == keys[0] && line.second == keys[1]) || (line.first == keys[1] && line.second == keys[0]);
}

bool isChordLine(const StageLine& line) { return line.deed == Deed::chord || line.deed == Deed::section; }
TakeAction action(TakeAction::Kind kind, std::uint32_t timeMs, std::vector<int> keys, std::string what, std::size_t line,
                  std::string said = {}) {
  return {kind, timeMs, std::move(keys), std::move(what), line, std::move(said)};
}

std::string keyNames(const std::vector<int>& keys) {
  std::string names;
  for (int key : keys) names = names.empty() ? keyName(key) : concat({names, "+", keyName(key)});
  return names;
}

// Added in 64 bits so that a late start cannot wrap: 4294967000 + 10000 would become 9704 in 32
// bits, a deadline already past. nextDeadline cuts the sum to UINT32_MAX.
std::uint64_t deadlineOf(std::uint32_t startMs, std::uint32_t ms) { return std::uint64_t{startMs} + ms; }

// The ring of the menu open, when the view tells which it is.
const MenuRing* openRing(const StageView& view) {
  if (!view.openMenu()) return nullptr;
  const std::optional<StageLine>& opener = view.menuOpener();
  return ringOf(view.openMenu()->menu, opener ? opener->first : 0, opener ? opener->second : 0);
}

// Whether the open menu shows the value: the same position of its ring, or the same words.
bool shows(const StageView& view, const std::string& value) {
  if (!view.openMenu()) return false;
  if (const MenuRing* ring = openRing(view)) {
    const std::optional<std::size_t> at = ring->find(view.openMenu()->value), wanted = ring->find(value);
    if (at && wanted) return *at == *wanted;
  }
  return lineValue(view.openMenu()->value) == lineValue(value);
}

}  // namespace

// ---- the view of the stage ------------------------------------------------------------------------

std::optional<StageLine> StageView::hear(std::string_view text) {
  std::optional<StageLine> line = readStageLine(text);
  if (line) note(*line);
  return line;
}

void StageView::note(const StageLine& line) {
  lastAct_ = line;
  if (isChordLine(line)) lastChord_ = line;
  if (line.deed == Deed::stage) {
    ready_ = line.stage == lumaset::stage_lines::Stage::ready;
    if (!ready_) openMenu_.reset();
    return;
  }
  if (line.deed != Deed::menu) return;
  if (line.move == Move::confirm) return openMenu_.reset();
  if (line.move == Move::open) menuOpener_ = lastChord_;
  openMenu_ = line;
}

// ---- the player ------------------------------------------------------------------------------------

TakePlayer::TakePlayer(std::string file, Take take, StageView& view)
    : file_(std::move(file)), take_(std::move(take)), view_(view) {
  summary_.steps = take_.steps.size();
}

TakeActions TakePlayer::start(std::uint32_t nowMs) {
  TakeActions out;
  if (started_) return out;
  started_ = true;
  summary_.startMs = summary_.endMs = nowMs;
  if (take_.steps.empty()) {
    ended_ = finished_ = summary_.finished = true;
    out.push_back(action(TakeAction::Kind::finished, nowMs, {}, "the take had no steps", take_.line));
    return out;
  }
  beginStep(nowMs, out);
  return out;
}

TakeActions TakePlayer::hear(std::string_view text, std::uint32_t nowMs) {
  TakeActions out;
  const std::optional<StageLine> line = view_.hear(text);
  if (!line || !running()) return out;
  out.push_back(action(TakeAction::Kind::heard, nowMs, {}, describeStageLine(*line), step().line));
  heardLine(*line, nowMs, out);
  return out;
}

TakeActions TakePlayer::tick(std::uint32_t nowMs) {
  TakeActions out;
  const std::optional<std::uint32_t> deadline = nextDeadline();
  if (!deadline || nowMs < *deadline) return out;
  if (step().kind == StepKind::pause) {
    doneWithStep(nowMs, "", out);
    return out;
  }
  stop(nowMs,
       concat({where(), ": ", stepText(), " timed out after ", std::to_string(step().timeoutMs), " ms; ", stageDoing()}),
       out);
  return out;
}

TakeActions TakePlayer::abort(std::uint32_t nowMs, std::string_view why) {
  TakeActions out;
  if (!running()) return out;
  stop(nowMs, concat({where(), ": ", stepText(), " stopped: ", why}), out);
  return out;
}

TakeActions TakePlayer::holdBack(std::uint32_t nowMs, std::string_view why) {
  TakeActions out;
  if (!running() || heldBack_) return out;
  heldBack_ = true;
  heldBackAtMs_ = nowMs;
  if (!held_.empty()) out.push_back(action(TakeAction::Kind::keysUp, nowMs, std::exchange(held_, {}), {}, step().line));
  out.push_back(action(TakeAction::Kind::heldBack, nowMs, {}, std::string(why), step().line));
  return out;
}

// The step's time-out resumes where it stood; what was held goes down again.
TakeActions TakePlayer::goOn(std::uint32_t nowMs) {
  TakeActions out;
  if (!running() || !heldBack_) return out;
  heldBack_ = false;
  stepStartMs_ += nowMs - heldBackAtMs_;
  out.push_back(action(TakeAction::Kind::wentOn, nowMs, {}, stepText(), step().line));
  if (!wanted_.empty()) press(wanted_, nowMs, out);
  return out;
}

TakeSummary TakePlayer::summary() const { return summary_; }

std::optional<std::uint32_t> TakePlayer::nextDeadline() const {
  if (!running() || heldBack_) return std::nullopt;
  const std::uint32_t ms = step().kind == StepKind::pause ? step().ms : step().timeoutMs;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(deadlineOf(stepStartMs_, ms), UINT32_MAX));
}

// A step in a menu waits for a menu to be open; a ready step is done at once on a ready stage;
// every other step presses at once, or holds nothing.
void TakePlayer::beginStep(std::uint32_t nowMs, TakeActions& out) {
  stepStartMs_ = nowMs;
  pressed_ = false;
  out.push_back(action(TakeAction::Kind::stepStarted, nowMs, {}, stepText(), step().line));
  switch (step().kind) {
    case StepKind::chord: return pressStepKeys(nowMs, out);
    case StepKind::tap:
      if (step().keys[0] == kSkipKey || view_.openMenu()) pressStepKeys(nowMs, out);
      return;
    case StepKind::pick:
      if (view_.openMenu()) pickNext(nowMs, out);
      return;
    case StepKind::pause:
      if (step().ms == 0) doneWithStep(nowMs, "", out);
      return;
    case StepKind::ready:
      if (view_.ready()) doneWithStep(nowMs, "", out);
      return;
    case StepKind::door: return;
  }
}

void TakePlayer::pressStepKeys(std::uint32_t nowMs, TakeActions& out) {
  pressed_ = true;
  press(step().keys, nowMs, out);
}

// The keys wanted down; while the take is held back they go down only once it goes on.
void TakePlayer::press(std::vector<int> keys, std::uint32_t nowMs, TakeActions& out) {
  wanted_ = std::move(keys);
  if (heldBack_) return;
  held_ = wanted_;
  out.push_back(action(TakeAction::Kind::keysDown, nowMs, held_, {}, step().line));
}

void TakePlayer::doneWithStep(std::uint32_t nowMs, const std::string& said, TakeActions& out) {
  releaseAll(nowMs, out);
  out.push_back(action(TakeAction::Kind::stepDone, nowMs, {}, stepText(), step().line, said));
  ++summary_.stepsDone;
  tapsDone_ = 0;
  if (++stepIndex_ < take_.steps.size()) return beginStep(nowMs, out);
  --stepIndex_;  // the last step stays the one the take's end names
  ended_ = finished_ = summary_.finished = true;
  summary_.endMs = nowMs;
  out.push_back(action(TakeAction::Kind::finished, nowMs, {}, "the take is done", take_.line));
}

void TakePlayer::releaseAll(std::uint32_t nowMs, TakeActions& out) {
  pressed_ = correcting_ = false;
  wanted_.clear();
  if (held_.empty()) return;
  out.push_back(action(TakeAction::Kind::keysUp, nowMs, std::exchange(held_, {}), {}, step().line));
}

void TakePlayer::stop(std::uint32_t nowMs, std::string why, TakeActions& out) {
  releaseAll(nowMs, out);
  ended_ = true;
  failure_ = summary_.failure = why;
  summary_.endMs = nowMs;
  out.push_back(action(TakeAction::Kind::stopped, nowMs, {}, std::move(why), step().line));
}

void TakePlayer::heardLine(const StageLine& line, std::uint32_t nowMs, TakeActions& out) {
  const TakeStep& s = step();
  if (s.kind == StepKind::chord && pressed_ && isChordLine(line)) {
    if (sameChord(line, s.keys)) return doneWithStep(nowMs, describeStageLine(line), out);
    return stop(nowMs,
                concat({where(), ": ", stepText(), ": the stage acted on ", describeStageLine(line), " while ",
                        keyNames(s.keys), " was held"}),
                out);
  }
  if (line.deed == Deed::menu) return heardMenuLine(line, nowMs, out);
  if (answers(line)) doneWithStep(nowMs, describeStageLine(line), out);
}

void TakePlayer::heardMenuLine(const StageLine& line, std::uint32_t nowMs, TakeActions& out) {
  if (line.move == Move::open) {
    menuMeant_.reset();
    if (isMenuStep() && !pressed_ && !correcting_) step().kind == StepKind::pick ? pickNext(nowMs, out) : pressStepKeys(nowMs, out);
    return;
  }
  if (line.move == Move::confirm) {
    menuMeant_.reset();
    if (!answers(line)) return;
    summary_.choices.push_back({line.menu, line.value, step().line});
    return doneWithStep(nowMs, describeStageLine(line), out);
  }
  if (correcting_) {
    if (wanted_.empty() || moveFor(wanted_[0]) != line.move) return;
    releaseAll(nowMs, out);
    stepStartMs_ = nowMs;
    if (!correctMenu(nowMs, out)) resumeStep(nowMs, out);
    return;
  }
  if (isMenuStep() && pressed_ && answers(line)) return menuMoveAnswered(line, nowMs, out);
  unaskedMove(line, nowMs, out);
}

// A move no key of the take's asked for: a release that reached the game after the stage's next
// read of its keys (or a hand on the keyboard). The menu is stepped back to what the take meant.
void TakePlayer::unaskedMove(const StageLine& line, std::uint32_t nowMs, TakeActions& out) {
  const bool picking = step().kind == StepKind::pick;
  const std::optional<std::string> meant = picking ? std::optional<std::string>(step().value) : menuMeant_;
  if (!meant || shows(view_, *meant)) return;
  lastUnasked_ = line.move;
  const std::string what = concat({"the ", lumaset::stage_lines::nameOf(line.menu), " menu stepped ", nameOf(line.move), " to ",
                                   line.value, " with no key of the take's held (a key's release reached the game late): ",
                                   picking ? "the pick goes on from there" : concat({"stepping back to ", *meant})});
  summary_.corrections.push_back(what);
  out.push_back(action(TakeAction::Kind::corrected, nowMs, {}, what, step().line));
  releaseAll(nowMs, out);
  if (picking) return pickNext(nowMs, out);
  correctMenu(nowMs, out);
}

void TakePlayer::menuMoveAnswered(const StageLine& line, std::uint32_t nowMs, TakeActions& out) {
  if (step().kind == StepKind::pick) {
    releaseAll(nowMs, out);
    stepStartMs_ = nowMs;
    // Without a ring to tell (a menu whose opening was not heard), a value not met once round
    // the longest ring is one the menu never shows.
    if (++tapsDone_ > longestRing())
      return stop(nowMs, concat({where(), ": ", stepText(), ": the ", lumaset::stage_lines::nameOf(line.menu),
                                 " menu went round without showing ", step().value}),
                  out);
    return pickNext(nowMs, out);
  }
  menuMeant_ = line.value;
  if (++tapsDone_ < step().count) {
    releaseAll(nowMs, out);
    return beginStep(nowMs, out);
  }
  doneWithStep(nowMs, describeStageLine(line), out);
}

// The next key of a pick: BACKSPACE once the menu shows the value, else a step the shortest way
// towards it. A value the open menu never shows stops the take.
void TakePlayer::pickNext(std::uint32_t nowMs, TakeActions& out) {
  const std::string& value = step().value;
  const MenuRing* ring = openRing(view_);
  if (ring != nullptr && !ring->find(value))
    return stop(nowMs, concat({where(), ": ", stepText(), ": the ", lumaset::stage_lines::nameOf(ring->menu()),
                               " menu open never shows ", value, ": it shows ", ring->shown()}),
                out);
  pressed_ = true;
  press({shows(view_, value) ? kChooseKey : keyToward(value)}, nowMs, out);
}

// True when the open menu shows other than the take meant, and a key now steps it back.
bool TakePlayer::correctMenu(std::uint32_t nowMs, TakeActions& out) {
  if (!menuMeant_ || !view_.openMenu() || shows(view_, *menuMeant_)) return false;
  correcting_ = true;
  press({keyToward(*menuMeant_)}, nowMs, out);
  return true;
}

// After a correction, the step presses again what it needs.
void TakePlayer::resumeStep(std::uint32_t nowMs, TakeActions& out) {
  if (!view_.openMenu() || !isMenuStep()) return;
  step().kind == StepKind::pick ? pickNext(nowMs, out) : pressStepKeys(nowMs, out);
}

// PAGE UP or PAGE DOWN, whichever reaches the value in fewer steps (PAGE UP on a tie); without a
// ring to tell, the way back from the last move no key asked for, or PAGE UP.
int TakePlayer::keyToward(const std::string& value) const {
  const MenuRing* ring = openRing(view_);
  const std::optional<std::size_t> at = ring && view_.openMenu() ? ring->find(view_.openMenu()->value) : std::nullopt;
  const std::optional<std::size_t> wanted = ring ? ring->find(value) : std::nullopt;
  if (at && wanted) return ring->stepsUp(*at, *wanted) * 2 <= ring->size() ? kUpKey : kDownKey;
  return lastUnasked_ == Move::up ? kDownKey : kUpKey;  // PAGE UP when none came
}

// Whether the line is the one the step's held keys wait for.
bool TakePlayer::answers(const StageLine& line) const {
  const TakeStep& s = step();
  switch (s.kind) {
    case StepKind::chord: return isChordLine(line) && sameChord(line, s.keys);
    case StepKind::tap:
    case StepKind::pick: {
      if (!pressed_ || wanted_.empty()) return false;
      const int key = wanted_[0];
      if (key == kSkipKey) return line.deed == Deed::tutorial;
      const std::optional<Move> move = moveFor(key);
      return line.deed == Deed::menu && move && line.move == *move;
    }
    case StepKind::door: return line.deed == Deed::door && line.door == s.door;
    case StepKind::ready: return line.deed == Deed::stage && line.stage == lumaset::stage_lines::Stage::ready;
    case StepKind::pause: return false;
  }
  return false;
}

std::string TakePlayer::stepText() const {
  const TakeStep& s = step();
  switch (s.kind) {
    case StepKind::chord: return concat({"chord ", s.keyNames[0], " ", s.keyNames[1]});
    case StepKind::tap:
      if (s.count == 1) return concat({"tap ", s.keyNames[0]});
      // The tap under way, or the last once all are done.
      return concat({"tap ", s.keyNames[0], " ", std::to_string(std::min(tapsDone_ + 1, s.count)), " of ",
                     std::to_string(s.count)});
    case StepKind::pause: return concat({"pause ", std::to_string(s.ms)});
    case StepKind::door: return concat({"door ", std::to_string(s.door)});
    case StepKind::pick: return concat({"pick ", s.value});
    case StepKind::ready: return "ready";
  }
  return {};
}

// What the stage was doing, from its lines: the menu open, and the last thing it did.
std::string TakePlayer::stageDoing() const {
  const std::optional<StageLine>& menu = view_.openMenu();
  std::string doing = menu ? concat({"the ", lumaset::stage_lines::nameOf(menu->menu), " menu was open, showing ", menu->value})
                           : std::string("no menu was open");
  if (!view_.lastAct()) return doing + ", and the stage had done nothing yet";
  return concat({doing, ", and the stage's last deed was ", describeStageLine(*view_.lastAct())});
}

std::string TakePlayer::where() const { return concat({file_, ":", std::to_string(step().line)}); }

}  // namespace scenes
