#pragma once
// One run of the system from its first step to the stage's main loop, and a shutdown: the run
// over which every call to the system is failed in turn, natively and under Wine alike. Each step
// is given a generous span of virtual time, so that a run slowed by a failure still gets there.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scripts/intro.h"
#include "substitute/substitute_host.h"

namespace substitute {

// Where the run got to.
struct MainLoopRun {
  bool markerPlaced = false;     // the intro put the stage marker on the radar
  bool stageStarted = false;     // the stage thread's start-up created its car
  bool mainLoopReached = false;  // the weather chord stepped the weather: the main loop reads its chords
  std::size_t commands = 0;      // executed by the host, up to the shutdown
  std::size_t commandsAfterShutdown = 0;

  // In words, for a table of runs.
  std::string outcome() const;
};

// The stage marker's spot, where the player walks in.
inline constexpr Vec3 kStageMarkerSpot{lumaset::kStageMarker.x, lumaset::kStageMarker.y, lumaset::kStageMarker.z};
// The car the stage's start-up creates soon after the stage thread runs, and the one the welcome
// creates in the intro's first turns.
inline constexpr std::int32_t kStageStartCarModel = 190;
inline constexpr std::int32_t kWelcomeCarModel = 191;

bool hasCarOfModel(const SubstituteHost& host, std::int32_t model);

// Walks the player into the marker once it is placed, holds SPACE through the mini-tutorial, then
// holds the weather chord in the main loop; ends with a shutdown and a second of frames after it.
MainLoopRun runToMainLoop(SubstituteHost& host);

}  // namespace substitute
