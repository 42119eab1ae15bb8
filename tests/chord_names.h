#pragma once
// The chords the tests press, named from the stage's tables: a test that needs a chord for what it
// does takes its keys from the row that reads it (lumaset::chordOf, kNextWeatherChord), so that a
// chord moved to other keys leaves it green and fails only the checks of the keys themselves and
// of the documents that still spell the old ones.
#include <cstdint>
#include <string>

#include "platform/keys.h"
#include "stage/global_chords.h"
#include "stage/main_loop_table.h"
#include "stage/stage_keys.h"

namespace chord_names {

// As the scene language and the stage's lines name it: "INSERT 9".
inline std::string sceneName(lumaset::Chord chord) {
  return std::string(lumaset::keyName(chord.first)) + " " + std::string(lumaset::keyName(chord.second));
}

// As the page's lanes name it: "INSERT+9".
inline std::string laneName(lumaset::Chord chord) {
  return std::string(lumaset::keyName(chord.first)) + "+" + std::string(lumaset::keyName(chord.second));
}

// The weather chord, which the tests press to see that the main loop reads its chords.
inline const std::string kWeather = sceneName(lumaset::kNextWeatherChord);

// The chord of the main loop's row that runs the handler (with the argument), by its scene name.
template <auto handler>
std::string sceneChordOf(std::int32_t argument = 0) {
  return sceneName(lumaset::chordOf<handler>(argument));
}

}  // namespace chord_names
