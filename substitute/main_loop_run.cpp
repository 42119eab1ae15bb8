#include "substitute/main_loop_run.h"

#include "platform/keys.h"
#include "stage/global_chords.h"

namespace substitute {
namespace {

using lumaset::Key;
using lumaset::virtualKey;

constexpr std::uint32_t kMarkerWithinMs = 60000;
constexpr std::uint32_t kStageWithinMs = 60000;
constexpr std::uint32_t kTutorialSkipHoldMs = 4000;
constexpr std::uint32_t kMainLoopWithinMs = 120000;
constexpr std::uint32_t kChordHoldMs = 2000;
constexpr std::uint32_t kChordPauseMs = 1000;
constexpr std::uint32_t kAfterShutdownMs = 1000;

// Runs frames until the condition holds or the virtual time is up.
template <typename Condition>
bool runFramesUntil(SubstituteHost& host, std::uint32_t withinMs, Condition condition) {
  const std::uint32_t end = host.now() + withinMs;
  while (!condition() && host.now() < end && !host.failed()) host.runFrame();
  return condition();
}

void runFor(SubstituteHost& host, std::uint32_t ms) {
  runFramesUntil(host, ms, [] { return false; });
}

void hold(SubstituteHost& host, std::initializer_list<Key> keys, std::uint32_t ms) {
  for (Key key : keys) host.setKey(virtualKey(key), true);
  runFor(host, ms);
  for (Key key : keys) host.setKey(virtualKey(key), false);
}

// The weather chord, held over several passes of the main loop, so that one missed read of the chord still leaves
// others; the weather comes round to where it was only after six steps. Until the main loop runs
// (the mini-tutorial plays in full when SPACE was missed) the chord does nothing, so it is held
// again and again.
bool mainLoopSteppedTheWeather(SubstituteHost& host) {
  const std::uint32_t end = host.now() + kMainLoopWithinMs;
  while (host.now() < end && !host.failed()) {
    const std::int32_t before = host.world().weather();
    // The chord that steps the weather, wherever the main loop's table puts it.
    hold(host, {lumaset::kNextWeatherChord.first, lumaset::kNextWeatherChord.second}, kChordHoldMs);
    runFor(host, kChordPauseMs);
    if (host.world().weather() != before) return true;
  }
  return false;
}

}  // namespace

bool hasCarOfModel(const SubstituteHost& host, std::int32_t model) {
  for (const auto& car : host.world().cars())
    if (car.model == model) return true;
  return false;
}

std::string MainLoopRun::outcome() const {
  std::string said = mainLoopReached ? "main loop reached"
                     : stageStarted  ? "stage started, main loop not reached"
                     : markerPlaced  ? "marker placed, stage not started"
                                     : "no marker";
  said += ", " + std::to_string(commands) + " commands";
  if (commandsAfterShutdown > 0) said += ", " + std::to_string(commandsAfterShutdown) + " after the shutdown";
  return said;
}

MainLoopRun runToMainLoop(SubstituteHost& host) {
  MainLoopRun run;
  run.markerPlaced = runFramesUntil(host, kMarkerWithinMs, [&] { return !host.world().markers().empty(); });
  if (run.markerPlaced) {
    host.world().movePlayer(kStageMarkerSpot);
    run.stageStarted = runFramesUntil(host, kStageWithinMs, [&] { return hasCarOfModel(host, kStageStartCarModel); });
  }
  if (run.stageStarted) {
    hold(host, {Key::space}, kTutorialSkipHoldMs);
    run.mainLoopReached = mainLoopSteppedTheWeather(host);
  }
  run.commands = host.commands().size();
  host.shutdown();
  runFor(host, kAfterShutdownMs);
  run.commandsAfterShutdown = host.commands().size() - run.commands;
  return run;
}

}  // namespace substitute
