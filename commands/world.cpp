/*
 * Forwards world-wide actions to the host, nearly always as one command per call with the
 * arguments in the order received. Most methods touch no member and work on any instance. The
 * object and generator methods are the exception: createObject fills objectHandle,
 * createCarGenerator fills generatorHandle, and the methods that follow each pass that handle's
 * address back to the host. A create method must therefore run before them on the same instance,
 * because the constructor leaves both fields uninitialised. Flags are reduced to 0 or 1 before
 * they are sent.
 */
#include "commands/world.h"

#include "commands/actor.h"
#include "bridge/issue.h"

namespace lumaset {

// fade() has no wait of its own, so a script that must know whether a fade is still running has to
// ask here.
std::uint32_t World::isFading() { return issue<Cmd::isFading>(); }

void World::fade(std::int32_t ms, std::int32_t fadeIn) {
  // Sent ahead of every start, so no fade depends on a setup made elsewhere. For example,
  // fade(1000, 0) sends the three zeros, then 1000 and 0, which fades to black.
  issue<Cmd::fadeSetup>(0, 0, 0);
  issue<Cmd::fadeStart>(ms, fadeIn);
}

void World::setClock(std::int32_t hours, std::int32_t minutes) { issue<Cmd::setClock>(hours, minutes); }
void World::setWeather(std::int32_t weather) { issue<Cmd::setWeather>(weather); }
void World::lockWeather(std::int32_t weather) { issue<Cmd::lockWeather>(weather); }
void World::selectArea(std::int32_t area) { issue<Cmd::selectArea>(area); }
void World::selectAreaInStage(std::int32_t area) { issue<Cmd::selectAreaInStage>(area); }
void World::prepareAreaXY(float x, float y) { issue<Cmd::prepareAreaXY>(x, y); }
void World::prepareArea(float x, float y, float z) { issue<Cmd::prepareArea>(x, y, z); }

void World::showTitleText(const char* key, std::int32_t ms, std::int32_t style) {
  issue<Cmd::showTitleText>(key, ms, style);
}
void World::showMessage(const char* key, std::int32_t ms, Flag flag) { issue<Cmd::showMessage>(key, ms, truth(flag)); }
// The number travels separately from the key, ahead of the time and style. The Alt method takes
// the same arguments and differs only in the command it issues.
void World::showNumberText(const char* key, std::int32_t number, std::int32_t ms, std::int32_t style) {
  issue<Cmd::showNumberText>(key, number, ms, style);
}
void World::showNumberTextAlt(const char* key, std::int32_t number, std::int32_t ms, std::int32_t style) {
  issue<Cmd::showNumberTextAlt>(key, number, ms, style);
}
void World::setPresentationMode(Flag on) { issue<Cmd::setPresentationMode>(truth(on)); }

void World::setCameraPosition(float x, float y, float z, float rx, float ry, float rz) {
  issue<Cmd::setCameraPosition>(x, y, z, rx, ry, rz);
}
void World::pointCameraAt(float x, float y, float z, std::int32_t mode) { issue<Cmd::pointCameraAt>(x, y, z, mode); }
// Binds the actor's own handle as the variable, so the actor must have been created before this
// call. The 15 and 2 are fixed, whereas pointCameraAt lets its caller choose the mode.
void World::pointCameraAtActor(Actor& actor) { issue<Cmd::pointCameraAtActor>(&actor.handle, 15, 2); }
// Sends the same fixed 15 and 2, but the caller supplies the handle variable, which must already
// hold a handle.
void World::pointCameraAt0158(std::int32_t* handle) { issue<Cmd::pointCameraAt0158>(handle, 15, 2); }
void World::restoreCamera() { issue<Cmd::restoreCamera>(); }
void World::cameraSetting0373() { issue<Cmd::cameraSetting0373>(); }

void World::registerPoint016C(float x, float y, float z, float heading) {
  issue<Cmd::registerPoint016C>(x, y, z, heading);
}
void World::registerPoint016D(float x, float y, float z, float heading) {
  issue<Cmd::registerPoint016D>(x, y, z, heading);
}
// The coordinates are passed on as given by all three box methods: nothing here sorts them, so
// their order is up to the caller.
void World::boxSetting022B(float x1, float y1, float z1, float x2, float y2, float z2) {
  issue<Cmd::boxSetting022B>(x1, y1, z1, x2, y2, z2);
}
void World::boxSetting022A(float x1, float y1, float z1, float x2, float y2, float z2) {
  issue<Cmd::boxSetting022A>(x1, y1, z1, x2, y2, z2);
}
void World::boxSetting01E8(float x1, float y1, float z1, float x2, float y2, float z2) {
  issue<Cmd::boxSetting01E8>(x1, y1, z1, x2, y2, z2);
}
// The eleven integers a to k follow the zone and variant in exactly this order. They share one
// type, so the compiler cannot notice two that are swapped. The next two methods take the same
// list and differ only in their command.
void World::zoneSetting015C(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h,
                            std::int32_t i, std::int32_t j, std::int32_t k) {
  issue<Cmd::zoneSetting015C>(zone, variant, a, b, c, d, e, f, g, h, i, j, k);
}
void World::zoneSetting0152(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h,
                            std::int32_t i, std::int32_t j, std::int32_t k) {
  issue<Cmd::zoneSetting0152>(zone, variant, a, b, c, d, e, f, g, h, i, j, k);
}
void World::zoneSetting04EC(const char* zone, std::int32_t variant, std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g, std::int32_t h,
                            std::int32_t i, std::int32_t j, std::int32_t k) {
  issue<Cmd::zoneSetting04EC>(zone, variant, a, b, c, d, e, f, g, h, i, j, k);
}
// Takes a single value for the zone and variant, unlike the three methods above.
void World::zoneSetting0324(const char* zone, std::int32_t variant, std::int32_t value) {
  issue<Cmd::zoneSetting0324>(zone, variant, value);
}
void World::areaSetting0363(float x, float y, float z, float radius, std::int32_t a, std::int32_t b) {
  issue<Cmd::areaSetting0363>(x, y, z, radius, a, b);
}
void World::areaSetting03B6(float x, float y, float z, float radius, std::int32_t a, std::int32_t b) {
  issue<Cmd::areaSetting03B6>(x, y, z, radius, a, b);
}

void World::setting04F9(std::int32_t a, std::int32_t b) { issue<Cmd::setting04F9>(a, b); }
void World::setting04FA(std::int32_t value) { issue<Cmd::setting04FA>(value); }
void World::setting0395(Flag flag, float x, float y, float z, float radius) {
  issue<Cmd::setting0395>(truth(flag), x, y, z, radius);
}
void World::setting03AD(std::int32_t value) { issue<Cmd::setting03AD>(value); }
void World::setting030D(std::int32_t value) { issue<Cmd::setting030D>(value); }
void World::setting030C(std::int32_t value) { issue<Cmd::setting030C>(value); }
void World::setting01F0(std::int32_t value) { issue<Cmd::setting01F0>(value); }
void World::setting0111(Flag value) { issue<Cmd::setting0111>(truth(value)); }
// Sends the model number without requesting the model or waiting for it.
void World::setting0236(std::int32_t index, std::int32_t model) { issue<Cmd::setting0236>(index, model); }
void World::setting0235(std::int32_t a, std::int32_t b) { issue<Cmd::setting0235>(a, b); }
void World::setting0394(std::int32_t value) { issue<Cmd::setting0394>(value); }
void World::setting018C(std::int32_t value, float x, float y, float z) { issue<Cmd::setting018C>(value, x, y, z); }
void World::command00BE() { issue<Cmd::command00BE>(); }
void World::loadNamedSet04ED(const char* name) { issue<Cmd::loadNamedSet04ED>(name); }
void World::namedSet04EF(const char* name) { issue<Cmd::namedSet04EF>(name); }

// Unlike the Car constructor, this neither requests the model nor waits for it, so any loading is
// the caller's business. A second call on the same instance overwrites objectHandle, and the four
// methods below then act on the newer object.
void World::createObject(std::int32_t model, float x, float y, float z) {
  issue<Cmd::createObject>(model, x, y, z, &objectHandle);
}
void World::setObjectHeading(float degrees) { issue<Cmd::setObjectHeading>(&objectHandle, degrees); }
void World::objectSetting034D(float a, float b, std::int32_t c) { issue<Cmd::objectSetting034D>(&objectHandle, a, b, c); }
void World::objectSetting0566(std::int32_t value) { issue<Cmd::objectSetting0566>(&objectHandle, value); }
void World::objectSetting0392(std::int32_t value) { issue<Cmd::objectSetting0392>(&objectHandle, value); }

// The handle's address goes last, after the twelve input values. It is a separate field from
// objectHandle, so creating a generator does not disturb an object's handle.
void World::createCarGenerator(float x, float y, float z, float heading, std::int32_t model, std::int32_t a,
                               std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f,
                               std::int32_t g) {
  issue<Cmd::createCarGenerator>(x, y, z, heading, model, a, b, c, d, e, f, g, &generatorHandle);
}
// Needs createCarGenerator to have run on this instance, since nothing else here fills
// generatorHandle.
void World::setGeneratorMode(std::int32_t mode) { issue<Cmd::setGeneratorMode>(&generatorHandle, mode); }

}  // namespace lumaset
