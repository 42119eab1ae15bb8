#pragma once
// How soon a held chord acts again: each chord of the stage's tables held down on the substitute
// host, at 60 and at 30 frames a second, and the frames counted between two of its acts as the
// stage's own lines tell them (stage/stage_lines.h). GAME KEYS prints each chord's time from here.
//
// The stage's pace is its waits: the loop top's 250 ms, one frame for each zero wait of the pass,
// and the waits of what a chord does (P + F6's half second, the camera's fade). The host steps a
// script once a frame, once its wait has run out. Frames of 17 and 34 ms stand for 60 and 30 a
// second: with them the stage's waits of 250 and 500 ms last as many frames as at the true rates,
// and a time is told as its frames over the true rate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "stage/stage_lines.h"

namespace keyref {

struct FrameRate {
  std::uint32_t perSecond;
  std::uint32_t frameMs;  // the substitute host's frame that stands for it
};
inline constexpr FrameRate kFrameRates[] = {{60, 17}, {30, 34}};
inline constexpr std::size_t kRateCount = std::size(kFrameRates);

// A chord as the stage's line names it when it acts on it: a main-loop chord (Deed::chord), or a
// chord of the section (Deed::section): a block's modifier and key, or a chord of no block.
struct HeldChord {
  lumaset::stage_lines::Deed deed;
  lumaset::Key first, second;
  bool operator==(const HeldChord&) const = default;
};

// Frames between two acts of a held chord, at each rate of kFrameRates.
using Frames = std::array<std::uint32_t, kRateCount>;

struct ChordRepeat {
  HeldChord chord;
  Frames frames{};  // 0 at a rate where the chord did not act again within a few seconds
};

// Every chord of the tables that acts again while held, each once: the main loop's rows but those
// that open a menu, each block's keys (the actor blocks' with the dummy actor and both cars
// there) and the chords of no block. Computed on the first call, from runs of the system.
const std::vector<ChordRepeat>& chordRepeats();

// The chord's repeat among those, nullptr when it has none.
const ChordRepeat* repeatOf(HeldChord chord);

// Frames at a rate as seconds to two places, "0.58".
std::string seconds(std::uint32_t frames, const FrameRate& rate);

}  // namespace keyref
