#pragma once
// The world as a whole: time, weather, fades, the camera, screen texts, areas and the world-setup
// settings. The same class serves each fixed world object (objectHandle) and each parked-car
// generator (generatorHandle) that the world-setup script places; the shared instance uses
// neither field.
#include <cstdint>

#include "commands/flag.h"

namespace lumaset {

class Actor;

class World {
 public:
  // Leaves both handles alone: only a create method writes them.
  World() {}

  std::uint32_t isFading();
  // Always the pair: a setup with three zeros, then the fade itself (fadeIn 0 to black, 1 back).
  void fade(std::int32_t ms, std::int32_t fadeIn);
  void setClock(std::int32_t hours, std::int32_t minutes);
  void setWeather(std::int32_t weather);
  void lockWeather(std::int32_t weather);
  // The world-setup script's area selection and the stage's are two rows of one command.
  void selectArea(std::int32_t area);
  void selectAreaInStage(std::int32_t area);
  void prepareAreaXY(float x, float y);
  void prepareArea(float x, float y, float z);

  void showTitleText(const char* key, std::int32_t ms, std::int32_t style);
  void showMessage(const char* key, std::int32_t ms, Flag flag);
  void showNumberText(const char* key, std::int32_t number, std::int32_t ms, std::int32_t style);
  void showNumberTextAlt(const char* key, std::int32_t number, std::int32_t ms, std::int32_t style);
  void setPresentationMode(Flag on);

  void setCameraPosition(float x, float y, float z, float rx, float ry, float rz);
  void pointCameraAt(float x, float y, float z, std::int32_t mode);
  void pointCameraAtActor(Actor& actor);
  void pointCameraAt0158(std::int32_t* handle);
  void restoreCamera();
  void cameraSetting0373();

  void registerPoint016C(float x, float y, float z, float heading);
  void registerPoint016D(float x, float y, float z, float heading);
  void boxSetting022B(float x1, float y1, float z1, float x2, float y2, float z2);
  void boxSetting022A(float x1, float y1, float z1, float x2, float y2, float z2);
  void boxSetting01E8(float x1, float y1, float z1, float x2, float y2, float z2);
  void zoneSetting015C(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h, std::int32_t i,
                       std::int32_t j, std::int32_t k);
  void zoneSetting0152(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h, std::int32_t i,
                       std::int32_t j, std::int32_t k);
  void zoneSetting04EC(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h, std::int32_t i,
                       std::int32_t j, std::int32_t k);
  void zoneSetting0324(const char* zone, std::int32_t variant, std::int32_t value);
  void areaSetting0363(float x, float y, float z, float radius, std::int32_t a, std::int32_t b);
  void areaSetting03B6(float x, float y, float z, float radius, std::int32_t a, std::int32_t b);

  void setting04F9(std::int32_t a, std::int32_t b);
  void setting04FA(std::int32_t value);
  void setting0395(Flag flag, float x, float y, float z, float radius);
  void setting03AD(std::int32_t value);
  void setting030D(std::int32_t value);
  void setting030C(std::int32_t value);
  void setting01F0(std::int32_t value);
  void setting0111(Flag value);
  void setting0236(std::int32_t index, std::int32_t model);
  void setting0235(std::int32_t a, std::int32_t b);
  void setting0394(std::int32_t value);
  void setting018C(std::int32_t value, float x, float y, float z);
  void command00BE();
  void loadNamedSet04ED(const char* name);
  void namedSet04EF(const char* name);

  // As a world object.
  void createObject(std::int32_t model, float x, float y, float z);
  void setObjectHeading(float degrees);
  void objectSetting034D(float a, float b, std::int32_t c);
  void objectSetting0566(std::int32_t value);
  void objectSetting0392(std::int32_t value);

  // As a car generator: position, heading, model and seven further values of the host's.
  void createCarGenerator(float x, float y, float z, float heading, std::int32_t model, std::int32_t a,
                          std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f,
                          std::int32_t g);
  void setGeneratorMode(std::int32_t mode);

  std::int32_t objectHandle;
  std::int32_t generatorHandle;
};

}  // namespace lumaset
