#include "tools/held_chords.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "bridge/scheduler.h"
#include "scenes/stage_line_reader.h"
#include "stage/car_control_table.h"
#include "stage/car_menu_table.h"
#include "stage/chord_tables.h"
#include "stage/main_loop_table.h"
#include "stage/stage_keys.h"
#include "substitute/main_loop_run.h"
#include "substitute/native_system.h"
#include "substitute/substitute_host.h"

namespace keyref {
namespace {

using lumaset::Chord;
using lumaset::Key;
using lumaset::stage_lines::Deed;
namespace chords = lumaset::chord_tables;
namespace lines = lumaset::stage_lines;

constexpr std::uint32_t kReachWithinMs = 60000;
constexpr std::uint32_t kStepWithinMs = 20000;
// Long enough for two acts of the slowest chord at the slowest rate, whatever the pass was doing
// when the keys went down.
constexpr std::uint32_t kRepeatWithinMs = 8000;

struct Said {
  std::uint32_t timeMs;
  scenes::StageLine line;
};

// The stage's lines as the host hears them, with their virtual times.
class StageLines final : public substitute::HostListener {
 public:
  void command(const substitute::RecordedCommand&) override {}
  void event(const substitute::HostEvent&) override {}
  void said(const substitute::DebugLine& line) override {
    if (const std::optional<scenes::StageLine> read = scenes::readStageLine(line.text)) heard.push_back({line.timeMs, *read});
  }
  bool wantsWords() const override { return false; }

  std::vector<Said> heard;
};

bool isAct(const scenes::StageLine& line, HeldChord chord) {
  return line.deed == chord.deed && line.first == lumaset::virtualKey(chord.first) &&
         line.second == lumaset::virtualKey(chord.second);
}

bool isMenu(const scenes::StageLine& line, lines::Menu menu, lines::Move move) {
  return line.deed == Deed::menu && line.menu == menu && line.move == move;
}

// The system on the substitute host at one frame rate, driven as a user at the keyboard would.
class Stage {
 public:
  explicit Stage(const FrameRate& rate) : frameMs_(rate.frameMs), host_(system_, options(rate), &lines_) {}

  // Into the stage marker, SPACE held through the mini-tutorial, until the main loop reads chords.
  bool reachMainLoop() {
    const std::uint32_t end = host_.now() + kReachWithinMs;
    while (host_.world().markers().empty() && host_.now() < end && !host_.failed()) host_.runFrame();
    host_.world().movePlayer(substitute::kStageMarkerSpot);
    return holdUntil({lumaset::kTutorialSkipKey}, 1, kReachWithinMs, [](const scenes::StageLine& line) {
             return line.deed == Deed::stage && line.stage == lines::Stage::ready;
           }).size() == 1;
  }

  // The group cast through its menus, each actor on the menu's first model.
  bool castGroup(std::int32_t group) {
    if (!openMenu(lumaset::chordOf<lumaset::createActorGroup>(group), lines::Menu::actor)) return false;
    for (std::int32_t ped = 1; ped <= group; ++ped)
      if (!confirm(lines::Menu::actor)) return false;
    return true;
  }

  // The slot's car, the first model of the first menu that fills it.
  bool chooseCar(std::size_t slot) {
    for (std::size_t menu = 0; menu < std::size(lumaset::carMenus); ++menu)
      if (lumaset::carMenus[menu].slot == slot)
        return openMenu(lumaset::chordOf<lumaset::runCarModelMenu>(static_cast<std::int32_t>(menu)), lines::Menu::car) &&
               confirm(lines::Menu::car);
    return false;
  }

  bool placeDummy() {
    const Chord chord = lumaset::chordOf<lumaset::createDummyActor>();
    return actsWhenHeld({Deed::chord, chord.first, chord.second}, 1).size() == 1;
  }

  // Held until it has acted twice: the frames between the two acts; 0 when it did not act twice.
  // The first act may come at any point of a pass, but the second comes a whole pass of the
  // chord's own after it.
  std::uint32_t framesBetweenActs(HeldChord chord) {
    const std::vector<std::uint32_t> times = actsWhenHeld(chord, 2);
    return times.size() == 2 ? (times[1] - times[0]) / frameMs_ : 0;
  }

 private:
  static substitute::HostOptions options(const FrameRate& rate) {
    substitute::HostOptions options;
    options.frameMs = rate.frameMs;
    options.keepHistory = false;
    return options;
  }

  // Holds the keys until the stage has said `count` lines that `wanted` takes, or the time is up,
  // then lets go: the times of those lines.
  template <typename Wanted>
  std::vector<std::uint32_t> holdUntil(std::initializer_list<Key> keys, std::size_t count, std::uint32_t withinMs,
                                       Wanted wanted) {
    std::vector<std::uint32_t> times;
    std::size_t seen = lines_.heard.size();
    for (const Key key : keys) host_.setKey(lumaset::virtualKey(key), true);
    const std::uint32_t end = host_.now() + withinMs;
    while (times.size() < count && host_.now() < end && !host_.failed()) {
      host_.runFrame();
      for (; seen < lines_.heard.size(); ++seen)
        if (wanted(lines_.heard[seen].line)) times.push_back(lines_.heard[seen].timeMs);
    }
    for (const Key key : keys) host_.setKey(lumaset::virtualKey(key), false);
    times.resize(std::min(times.size(), count));
    return times;
  }

  std::vector<std::uint32_t> actsWhenHeld(HeldChord chord, std::size_t count) {
    return holdUntil({chord.first, chord.second}, count, kRepeatWithinMs,
                     [&](const scenes::StageLine& line) { return isAct(line, chord); });
  }

  bool openMenu(Chord chord, lines::Menu menu) {
    return holdUntil({chord.first, chord.second}, 1, kStepWithinMs, [&](const scenes::StageLine& line) {
             return isMenu(line, menu, lines::Move::open);
           }).size() == 1;
  }

  bool confirm(lines::Menu menu) {
    return holdUntil({lumaset::keyOf(lumaset::MenuKey::back)}, 1, kStepWithinMs, [&](const scenes::StageLine& line) {
             return isMenu(line, menu, lines::Move::confirm);
           }).size() == 1;
  }

  std::uint32_t frameMs_;
  substitute::NativeSystem system_;
  StageLines lines_;
  substitute::SubstituteHost host_;
};

void addOnce(std::vector<HeldChord>& out, HeldChord chord) {
  if (std::find(out.begin(), out.end(), chord) == out.end()) out.push_back(chord);
}

// The keys of the blocks of a kind, each block's own: the actor blocks' with the dummy actor there
// (a row for its absence acts only to say so), and the rows of group 1 under LEFT SHIFT alone.
void addBlocks(std::vector<HeldChord>& out, chords::BlockKeys kind) {
  for (std::size_t n = 1; n <= std::size(chords::modifierBlocks); ++n) {
    const chords::ModifierBlock& block = chords::modifierBlocks[n - 1];
    if (block.keys != kind) continue;
    if (kind == chords::BlockKeys::actor) {
      for (const chords::ActorKeyRow& row : chords::actorActionTable) {
        if (row.condition == chords::Condition::dummyMissing) continue;
        if (row.condition == chords::Condition::group1Only && n != chords::kLeftShiftBlock.first) continue;
        addOnce(out, {Deed::section, block.modifier, row.key});
      }
    }
    if (kind == chords::BlockKeys::group4)
      for (const chords::Group4KeyRow& row : chords::group4ActionTable) addOnce(out, {Deed::section, block.modifier, row.key});
    if (kind == chords::BlockKeys::car)
      for (const lumaset::car_control_table::CarKeyRow& row : lumaset::car_control_table::carControlTable)
        addOnce(out, {Deed::section, block.modifier, row.key});
  }
}

void addPlainChords(std::vector<HeldChord>& out) {
  for (const chords::PlainChord& chord : chords::plainChords) addOnce(out, {Deed::section, chord.chord.first, chord.chord.second});
}

// The main loop's rows that act again while held; a chord that two rows test acts at the first.
void addMainLoop(std::vector<HeldChord>& out) {
  for (const lumaset::PassTest& test : lumaset::passTests)
    if (!lumaset::opensMenu(test.handler)) addOnce(out, {Deed::chord, test.chord.first, test.chord.second});
}

std::vector<std::uint32_t> framesAt(const FrameRate& rate, const std::vector<HeldChord>& beforeGroup4,
                                    const std::vector<HeldChord>& group4, const std::vector<HeldChord>& mainLoop) {
  // A fresh system, as a fresh start of the game gives it.
  lumaset::nextThreadId = 1;
  lumaset::markerWanted = 1;
  Stage stage(rate);
  std::vector<std::uint32_t> frames;
  const bool ready = stage.reachMainLoop() && stage.castGroup(1) && stage.castGroup(2) && stage.castGroup(3) &&
                     stage.chooseCar(1) && stage.chooseCar(2) && stage.placeDummy();
  // TAB + N acts only while group 4 is not complete; once it is, TAB is group 4's modifier.
  for (const HeldChord& chord : beforeGroup4) frames.push_back(ready ? stage.framesBetweenActs(chord) : 0);
  const bool group4Ready = ready && stage.castGroup(4);
  for (const HeldChord& chord : group4) frames.push_back(group4Ready ? stage.framesBetweenActs(chord) : 0);
  // Last, as they delete what the others act on.
  for (const HeldChord& chord : mainLoop) frames.push_back(ready ? stage.framesBetweenActs(chord) : 0);
  return frames;
}

std::vector<ChordRepeat> computeRepeats() {
  std::vector<HeldChord> beforeGroup4, group4, mainLoop;
  addBlocks(beforeGroup4, chords::BlockKeys::actor);
  addBlocks(beforeGroup4, chords::BlockKeys::car);
  addPlainChords(beforeGroup4);
  addBlocks(group4, chords::BlockKeys::group4);
  addMainLoop(mainLoop);
  std::vector<ChordRepeat> repeats;
  for (const auto* list : {&beforeGroup4, &group4, &mainLoop})
    for (const HeldChord& chord : *list) repeats.push_back({chord, {}});
  for (std::size_t r = 0; r < kRateCount; ++r) {
    const std::vector<std::uint32_t> frames = framesAt(kFrameRates[r], beforeGroup4, group4, mainLoop);
    for (std::size_t c = 0; c < repeats.size(); ++c) repeats[c].frames[r] = frames[c];
  }
  return repeats;
}

}  // namespace

const std::vector<ChordRepeat>& chordRepeats() {
  static const std::vector<ChordRepeat> repeats = computeRepeats();
  return repeats;
}

const ChordRepeat* repeatOf(HeldChord chord) {
  for (const ChordRepeat& repeat : chordRepeats())
    if (repeat.chord == chord) return &repeat;
  return nullptr;
}

std::string seconds(std::uint32_t frames, const FrameRate& rate) {
  const std::uint32_t hundredths = (frames * 200 / rate.perSecond + 1) / 2;
  const std::string cents = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (cents.size() == 1 ? "0" : "") + cents;
}

}  // namespace keyref
