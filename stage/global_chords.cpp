#include "stage/global_chords.h"

#include <iterator>

#include "scripts/shared_objects.h"
#include "stage/menu.h"

namespace lumaset {
namespace {

constexpr std::int32_t kHourNumberMs = 50;
constexpr std::int32_t kHourNumberStyle = 2;

constexpr auto kWeatherCount = static_cast<std::int32_t>(std::size(weatherTexts));

void setClock(const StageState& stage) { sharedWorld->setClock(stage.clockHour, 0); }

// The hour, stepped round the clock and set at once; BACKSPACE freezes time at it.
class TimeOfDayMenu {
 public:
  static constexpr stage_lines::Menu kMenu = stage_lines::Menu::time;
  // It sets the clock itself at every step.
  static constexpr bool kHoldsFrozenTime = false;

  explicit TimeOfDayMenu(StageState& stage) : stage_(stage) {}

  void first() {}
  void step(stage_lines::Move move) {
    stage_.clockHour = (stage_.clockHour + (move == stage_lines::Move::up ? 1 : -1) + kHours) % kHours;
    setClock(stage_);
    // "NUMBER" is the host's own text for a number alone.
    sharedWorld->showNumberText("NUMBER", stage_.clockHour, kHourNumberMs, kHourNumberStyle);
  }
  void choose() {}
  void after() {
    setClock(stage_);
    if (stage_.timeFrozen != 0) return;
    stage_.timeFrozen = 1;
    setClock(stage_);
    sharedWorld->lockWeather(stage_.weatherIndex);
    showStatus(stage_, "!TMEFON");
  }
  MenuValue shown(stage_lines::Move) const { return {stage_.clockHour, nullptr}; }

 private:
  StageState& stage_;
};

}  // namespace

void runTimeOfDayMenu(StageState& stage) {
  TimeOfDayMenu menu(stage);
  runMenu(stage, menu);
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
  showMessage("!GMTXOF", kStatusMs);
}

void deleteAll(StageState& stage) {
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
  stage.playerLevel = stage.playerLevel > kLowestPlayerLevel + 1 ? stage.playerLevel - 1 : kLowestPlayerLevel;
  sharedPlayer->setLevel010D(stage.playerLevel);
}

}  // namespace lumaset
