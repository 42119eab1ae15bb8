#pragma once
// The take recorder: turns what the stage says it did (its lines, stage/stage_lines.h) into the
// steps of a take, so that a scene played once by hand plays again the same way. It records
// deeds, not keys: a chord the stage acted on twice is two chord steps, a press too short to be
// read is nothing, a menu's taps are the value it chose. Like the player it is pure (lines and
// a clock in, the take's text out), so the simulator (lumaset-sim --record-take) and
// lumaset-takes.exe record alike.
//
// Each deed becomes a step:
//   chord KEY KEY, section KEY KEY     chord KEY KEY
//   menu ... open, moves, confirm V    pick V (after the chord that opened the menu)
//   tutorial skipped                   tap SPACE within MS (time enough for the walk into the marker)
//   stage ready                        ready within 300000 (the welcome and tutorial first)
//   door N in / door N out             door N within MS (time enough for the walk)
// A gap between two deeds of more than the second the stage may take to read the next step's
// keys is kept as a pause of the rest, so the take keeps the scene's rhythm. A menu still open
// when the recording stops is left out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scenes {

// Up to this long between two deeds is the stage's own time to act on the next step.
inline constexpr std::uint32_t kStageReadsWithinMs = 1000;
// Pauses are written in whole tenths of a second.
inline constexpr std::uint32_t kPauseStepMs = 100;
// How long a recorded ready step may wait: the welcome and the whole mini-tutorial.
inline constexpr std::uint32_t kRecordedReadyWithinMs = 300000;

class TakeRecorder {
 public:
  // One line of the debug output, whoever wrote it; lines that are not the stage's are passed by.
  void hear(std::string_view text, std::uint32_t nowMs);
  // One timed line of the host's side, kept as it is among the steps ("at 49000 player ...");
  // the simulator keeps its scene's walks so that the take rehearses.
  void keepTimedLine(std::string line, std::uint32_t atMs);

  // The take's lines: the steps with their pauses and the timed lines, in time order.
  std::vector<std::string> lines() const;
  // The whole file: the comment lines given (without '#'), "at 0 take", the lines, and a run
  // to a minute past the last of them.
  std::string file(const std::vector<std::string>& comment) const;
  std::size_t steps() const { return steps_.size(); }

 private:
  // What a step waits for besides the stage's next read: nothing (a pause before it keeps the
  // scene's rhythm), the player's walk (no pause, a time-out long enough for it), or the stage's
  // own start (no pause); a timed line of the host's side is no step.
  enum class Wait : std::uint8_t { read, walk, stage, timedLine };
  struct Step {
    std::string text;
    std::uint32_t firstMs, lastMs;  // its first and last line
    Wait wait = Wait::read;
  };
  void add(std::string text, std::uint32_t firstMs, std::uint32_t lastMs, Wait wait = Wait::read);

  std::vector<Step> steps_;
  std::optional<std::uint32_t> menuSince_;  // the first line of the open menu's choice
};

}  // namespace scenes
