// The take player: one step at a time, each step's keys held until the stage's line for them.
#include "scenes/take_player.h"

#include <algorithm>

namespace scenes {
namespace {

using lumaset::stage_lines::Deed;
using lumaset::stage_lines::Move;

constexpr int kSkipKey = lumaset::virtualKey(lumaset::Key::space);

// The move of the open menu that a menu key answers, or nothing for a key no menu reads.
std::optional<Move> moveFor(int key) {
  // The index into moveKeys is also the Move's value, so the two must stay in step. Move::open is
  // left out because a tap acts on a menu that is already open.
  for (std::size_t m = 0; m < std::size(lumaset::stage_lines::moveKeys); ++m)
    if (m != static_cast<std::size_t>(Move::open) && lumaset::virtualKey(lumaset::stage_lines::moveKeys[m]) == key)
      return static_cast<Move>(m);
  return std::nullopt;
}

// Either order matches, since the step presses both keys together and the stage's line may name
// them the other way round.
bool sameChord(const StageLine& line, const std::vector<int>& keys) {
  if (keys.size() != 2) return false;
  return (line.first == keys[0] && line.second == keys[1]) || (line.first == keys[1] && line.second == keys[0]);
}

// Added in 64 bits so that a late start cannot wrap: 4294967000 + 10000 would become 9704 in 32
// bits, a deadline already past. nextDeadline cuts the sum to UINT32_MAX.
std::uint64_t deadlineOf(std::uint32_t startMs, std::uint32_t ms) { return std::uint64_t{startMs} + ms; }

}  // namespace

TakePlayer::TakePlayer(std::string file, Take take) : file_(std::move(file)), take_(std::move(take)) {}

TakeActions TakePlayer::start(std::uint32_t nowMs) {
  TakeActions out;
  // A second start gives no actions and leaves the running step alone.
  if (started_) return out;
  started_ = true;
  if (take_.steps.empty()) {
    ended_ = finished_ = true;
    out.push_back({TakeAction::Kind::finished, nowMs, {}, "the take had no steps", take_.line});
    return out;
  }
  beginStep(nowMs, out);
  return out;
}

TakeActions TakePlayer::hear(std::string_view text, std::uint32_t nowMs) {
  TakeActions out;
  const std::optional<StageLine> line = readStageLine(text);
  if (!line) return out;
  // Noted before the running check, so a menu opened before the take starts is already known when
  // its first tap begins.
  note(*line);
  if (!running()) return out;
  out.push_back({TakeAction::Kind::heard, nowMs, {}, describeStageLine(*line), step().line});
  // The line that shows the menu open only triggers the press. Returning here keeps it from also
  // counting as the answer to a key that was not yet down when the stage wrote it.
  if (step().kind == StepKind::tap && !pressed_ && stage_.openMenu) {
    pressStepKeys(nowMs, out);
    return out;
  }
  if (!answers(*line)) return out;
  // With a count of 3, the first two answers release the key and begin the step again, which also
  // restarts its time-out; the third makes 3 < 3 false and falls through to doneWithStep.
  if (step().kind == StepKind::tap && ++tapsDone_ < step().count) {
    releaseAll(nowMs, out);
    beginStep(nowMs, out);
    return out;
  }
  doneWithStep(nowMs, out);
  return out;
}

TakeActions TakePlayer::tick(std::uint32_t nowMs) {
  TakeActions out;
  const std::optional<std::uint32_t> deadline = nextDeadline();
  // The deadline itself counts as reached. A pause of 500 begun at 1000 ends at the first tick
  // from 1500 on, and the next step starts at that tick's time, so a late tick delays what
  // follows.
  if (!deadline || nowMs < *deadline) return out;
  if (step().kind == StepKind::pause) {
    doneWithStep(nowMs, out);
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

std::optional<std::uint32_t> TakePlayer::nextDeadline() const {
  if (!running()) return std::nullopt;
  // Measured from the beginning of the step, not from the key press, so a tap's wait for a menu
  // uses up its time-out too.
  const std::uint32_t ms = step().kind == StepKind::pause ? step().ms : step().timeoutMs;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(deadlineOf(stepStartMs_, ms), UINT32_MAX));
}

// A tap of a menu key waits for a menu to be open; every other step presses at once, or holds
// nothing.
void TakePlayer::beginStep(std::uint32_t nowMs, TakeActions& out) {
  stepStartMs_ = nowMs;
  pressed_ = false;
  out.push_back({TakeAction::Kind::stepStarted, nowMs, {}, stepText(), step().line});
  switch (step().kind) {
    case StepKind::chord: return pressStepKeys(nowMs, out);
    case StepKind::tap:
      if (step().keys[0] == kSkipKey || stage_.openMenu) pressStepKeys(nowMs, out);
      return;
    case StepKind::pause:
      // A zero pause needs no tick. doneWithStep and beginStep call each other here, so
      // consecutive zero pauses nest one level deeper per step.
      if (step().ms == 0) doneWithStep(nowMs, out);
      return;
    case StepKind::door: return;
  }
}

void TakePlayer::pressStepKeys(std::uint32_t nowMs, TakeActions& out) {
  pressed_ = true;
  // held_ remembers what went down, so that releaseAll lets go of exactly these keys.
  held_ = step().keys;
  out.push_back({TakeAction::Kind::keysDown, nowMs, held_, {}, step().line});
}

void TakePlayer::doneWithStep(std::uint32_t nowMs, TakeActions& out) {
  // The release comes first, while step() is still the one that pressed the keys, and so that they
  // are up before the next step presses its own.
  releaseAll(nowMs, out);
  out.push_back({TakeAction::Kind::stepDone, nowMs, {}, stepText(), step().line});
  tapsDone_ = 0;
  if (++stepIndex_ < take_.steps.size()) return beginStep(nowMs, out);
  ended_ = finished_ = true;
  // No step is current any more, so the line reported is the take's own.
  out.push_back({TakeAction::Kind::finished, nowMs, {}, "the take is done", take_.line});
}

void TakePlayer::releaseAll(std::uint32_t nowMs, TakeActions& out) {
  pressed_ = false;
  // With nothing held there is no keysUp, so pauses, doors and taps still waiting for a menu can
  // come through here too.
  if (held_.empty()) return;
  out.push_back({TakeAction::Kind::keysUp, nowMs, held_, {}, step().line});
  held_.clear();
}

void TakePlayer::stop(std::uint32_t nowMs, std::string why, TakeActions& out) {
  releaseAll(nowMs, out);
  // finished_ stays false, which tells a stopped take from a completed one. stepIndex_ is not
  // moved, so the action carries the failed step's line.
  ended_ = true;
  failure_ = why;
  out.push_back({TakeAction::Kind::stopped, nowMs, {}, std::move(why), step().line});
}

// Whether the line is the one the step's held keys wait for.
bool TakePlayer::answers(const StageLine& line) const {
  const TakeStep& s = step();
  switch (s.kind) {
    case StepKind::chord: return (line.deed == Deed::chord || line.deed == Deed::section) && sameChord(line, s.keys);
    case StepKind::tap: {
      if (!pressed_) return false;
      if (s.keys[0] == kSkipKey && line.deed == Deed::tutorial) return true;
      const std::optional<Move> move = moveFor(s.keys[0]);
      // Only the move is compared: the same move in whichever menu is open answers the tap. A key
      // that no menu reads gives no move and so no match.
      return line.deed == Deed::menu && move && line.move == *move;
    }
    case StepKind::door: return line.deed == Deed::door && line.door == s.door;
    case StepKind::pause: return false;
  }
  return false;
}

void TakePlayer::note(const StageLine& line) {
  if (line.deed == Deed::chord || line.deed == Deed::section) stage_.lastChord = line;
  if (line.deed != Deed::menu) return;
  // Confirm is taken as closing the menu, so a further tap of a menu key waits for the next menu
  // line. Other menu lines replace the stored one, which keeps the value shown in a time-out
  // message current.
  if (line.move == Move::confirm) {
    stage_.openMenu.reset();
    return;
  }
  stage_.openMenu = line;
}

std::string TakePlayer::stepText() const {
  const TakeStep& s = step();
  switch (s.kind) {
    case StepKind::chord: return concat({"chord ", s.keyNames[0], " ", s.keyNames[1]});
    case StepKind::tap:
      if (s.count == 1) return concat({"tap ", s.keyNames[0]});
      return concat({"tap ", s.keyNames[0], " ", std::to_string(tapsDone_ + 1), " of ", std::to_string(s.count)});
    case StepKind::pause: return concat({"pause ", std::to_string(s.ms)});
    case StepKind::door: return concat({"door ", std::to_string(s.door)});
  }
  return {};
}

// What the stage was doing, from its lines: the menu open, and the chord it last acted on.
std::string TakePlayer::stageDoing() const {
  std::string doing =
      stage_.openMenu ? concat({"the ", lumaset::stage_lines::nameOf(stage_.openMenu->menu), " menu was open, showing ",
                                stage_.openMenu->value})
                      : std::string("no menu was open");
  if (!stage_.lastChord) return doing + ", and the stage had acted on no chord";
  return concat({doing, ", and the stage last acted on ", describeStageLine(*stage_.lastChord)});
}

std::string TakePlayer::where() const { return concat({file_, ":", std::to_string(step().line)}); }

}  // namespace scenes
