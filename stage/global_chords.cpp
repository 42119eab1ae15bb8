/*
 * Carries out the chords for clock, weather, status texts, player level and delete-all. The chosen
 * hour, weather and level are kept in the stage: a step changes the stage's value, then sends it
 * to the host, so unfreezing can send the last choices again. The time menu loops by itself until
 * BACKSPACE and holds up the main loop meanwhile.
 */
#include "stage/global_chords.h"

#include <iterator>

#include "scripts/shared_objects.h"
#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {
namespace {

constexpr std::int32_t kHourNumberMs = 50;
constexpr std::int32_t kHourNumberStyle = 2;

constexpr auto kWeatherCount = static_cast<std::int32_t>(std::size(weatherTexts));

void setClock(const StageState& stage) { sharedWorld->setClock(stage.clockHour, 0); }

void showHour(StageState& stage, std::int32_t step) {
  zeroWait(stage);
  // Adding kHours keeps the sum from going negative, as % would keep the sign: from 0 down, (0 - 1
  // + 24) % 24 is 23.
  stage.clockHour = (stage.clockHour + step + kHours) % kHours;
  setClock(stage);
  // "NUMBER" is the host's own text for a number alone.
  sharedWorld->showNumberText("NUMBER", stage.clockHour, kHourNumberMs, kHourNumberStyle);
  stage_lines::sayMenu(stage_lines::Menu::time, step > 0 ? stage_lines::Move::up : stage_lines::Move::down, stage.clockHour);
}

// One pass of the menu: true once BACKSPACE has closed it.
bool timeOfDayMenuPass(StageState& stage) {
  zeroWait(stage);
  // PAGE UP is tested first and ends the pass, so it wins when both page keys are down.
  if (menuKeyDown(MenuKey::pageUp)) {
    showHour(stage, +1);
    return false;
  }
  zeroWait(stage);
  if (menuKeyDown(MenuKey::pageDown)) {
    showHour(stage, -1);
    return false;
  }
  zeroWait(stage);
  return menuKeyDown(MenuKey::back);
}

}  // namespace

void runTimeOfDayMenu(StageState& stage) {
  stage_lines::sayMenu(stage_lines::Menu::time, stage_lines::Move::open, stage.clockHour);
  while (!timeOfDayMenuPass(stage)) {
  }
  stage_lines::sayMenu(stage_lines::Menu::time, stage_lines::Move::confirm, stage.clockHour);
  setClock(stage);
  // If time was already frozen, the new hour is set above, but the weather is not locked again and
  // no status text is shown.
  if (stage.timeFrozen != 0) return;
  stage.timeFrozen = 1;
  setClock(stage);
  sharedWorld->lockWeather(stage.weatherIndex);
  showStatus(stage, "!TMEFON");
}

void unfreezeTime(StageState& stage) {
  stage.timeFrozen = 0;
  sharedWorld->setWeather(stage.weatherIndex);
  setClock(stage);
  showStatus(stage, "!TMEFOF");
}

void enableTextDisplay(StageState& stage) {
  stage.textDisplayOn = 1;
  showMessage("!GMTXON", kStatusMs);
}

void disableTextDisplay(StageState& stage) {
  stage.textDisplayOn = 0;
  // showMessage is not given the stage, so this text does not depend on the flag just cleared.
  showMessage("!GMTXOF", kStatusMs);
}

void deleteAll(StageState& stage) {
  // Every slot must hold an object, created or not, since none is checked for null.
  for (std::unique_ptr<Actor>* slot : stage.actorSlots()) (*slot)->destroy();
  for (CarSlot& slot : stage.carSlots) slot.car->destroy();
  for (ActorGroup& group : stage.groups) group.created = 0;
  for (CarSlot& slot : stage.carSlots) slot.created = 0;
  stage.dummyCreated = 0;
}

void nextWeather(StageState& stage) {
  stage.weatherIndex = (stage.weatherIndex + 1) % kWeatherCount;
  sharedWorld->setWeather(stage.weatherIndex);
  showStatus(stage, weatherTexts[stage.weatherIndex]);
}

void raisePlayerLevel(StageState& stage) {
  stage.playerLevel = stage.playerLevel == kHighestPlayerLevel ? kLowestPlayerLevel : stage.playerLevel + 1;
  sharedPlayer->setLevel010D(stage.playerLevel);
}

void lowerPlayerLevel(StageState& stage) {
  // Levels 1 and 0 both give 0, so lowering stops there, while raising wraps from 6 to 0.
  stage.playerLevel = stage.playerLevel > kLowestPlayerLevel + 1 ? stage.playerLevel - 1 : kLowestPlayerLevel;
  sharedPlayer->setLevel010D(stage.playerLevel);
}

}  // namespace lumaset
