// The world-setup script: the first script after attachment and after every fresh start. It runs
// on the host's own thread inside one script step and never waits, so the whole world is in
// place before the host draws its next frame.
#include <new>

#include "bridge/scheduler.h"
#include "scripts/intro.h"
#include "scripts/main_script.h"
#include "scripts/shared_objects.h"
#include "scripts/world_tables.h"

namespace lumaset {

// All three stay null until mainScript has run; scripts dereference them unchecked, so none may
// use them earlier.
ScriptControl* sharedControl = nullptr;
World* sharedWorld = nullptr;
Player* sharedPlayer = nullptr;

namespace {

namespace tables = world_tables;

// Storage for the shared objects and the world-object and generator slots, rebuilt on every run.
alignas(ScriptControl) unsigned char controlStorage[sizeof(ScriptControl)];
// Raw bytes, so nothing is constructed before mainScript does it with placement new, and no
// destructor runs when the program ends.
alignas(World) unsigned char worldStorage[sizeof(World)];
alignas(Player) unsigned char playerStorage[sizeof(Player)];
// One slot for each table row: row i of the table always owns slot i, so growing a table grows its
// array with it.
World worldObjectSlots[std::size(tables::worldObjects)];
World carGeneratorSlots[std::size(tables::carGenerators)];

// Used for preparing the area, creating the player and registering both points; change it here so
// that they stay in step.
constexpr float kStartX = 13.47f, kStartY = 962.943f, kStartZ = 9.973f, kStartHeading = 270.0f;

void setBoxes(World& world) {
  for (const tables::Box& b : tables::boxes022B) world.boxSetting022B(b.x1, b.y1, b.z1, b.x2, b.y2, b.z2);
  for (const tables::Box& b : tables::boxes01E8) world.boxSetting01E8(b.x1, b.y1, b.z1, b.x2, b.y2, b.z2);
}

using ZoneCommand = void (World::*)(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t);

// Sends one command twice for a zone, variant 1 first. The table stores the values in that same
// order, so variant 1 reads values[0] and variant 0 reads values[1].
void zonePair(World& world, ZoneCommand command, const char* zone, const tables::ZoneInts (&values)[2]) {
  for (std::int32_t variant : {1, 0}) {
    const tables::ZoneInts& v = values[1 - variant];
    (world.*command)(zone, variant, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  }
}

void setZones(World& world) {
  for (const tables::ZoneBlock& block : tables::zoneBlocks) {
    // The block's commands field is a bit mask: a setting whose bit is clear is not sent, and its
    // values in the row go unread.
    if (block.commands & tables::k015C) zonePair(world, &World::zoneSetting015C, block.zone, block.setting015C);
    if (block.commands & tables::k0152) zonePair(world, &World::zoneSetting0152, block.zone, block.setting0152);
    if (block.commands & tables::k04EC) zonePair(world, &World::zoneSetting04EC, block.zone, block.setting04EC);
    if (block.commands & tables::k0324) {
      world.zoneSetting0324(block.zone, 1, block.setting0324[0]);
      world.zoneSetting0324(block.zone, 0, block.setting0324[1]);
    }
  }
}

void placeWorldObjects() {
  for (std::size_t i = 0; i < std::size(tables::worldObjects); ++i) {
    const tables::WorldObjectRow& row = tables::worldObjects[i];
    // Builds a new World over whatever the slot held, without running the old object's destructor,
    // so a repeated run starts from a fresh object.
    World& object = *new (&worldObjectSlots[i]) World;
    object.createObject(row.model, row.x, row.y, row.z);
    // The kind decides which fields of the follow-up count: a heading reads only a, setting034D
    // reads a, b and value, and setting0566 reads value alone.
    switch (row.followUp.kind) {
      case tables::FollowUp::heading: object.setObjectHeading(row.followUp.a); break;
      case tables::FollowUp::setting034D: object.objectSetting034D(row.followUp.a, row.followUp.b, row.followUp.value); break;
      case tables::FollowUp::setting0566: object.objectSetting0566(row.followUp.value); break;
      case tables::FollowUp::none: break;
    }
  }
}

void placeCarGenerators() {
  for (std::size_t i = 0; i < std::size(tables::carGenerators); ++i) {
    const tables::GeneratorRow& g = tables::carGenerators[i];
    World& generator = *new (&carGeneratorSlots[i]) World;
    generator.createCarGenerator(g.x, g.y, g.z, g.heading, g.model, g.c1, g.c2, g.e1, g.e2, g.e3, g.e4, g.e5);
    // Acts on the generator just created, so it has to come after createCarGenerator on the same
    // object.
    generator.setGeneratorMode(tables::kGeneratorMode);
  }
}

void setGlobals(World& world) {
  world.setting0236(0, 164);
  world.setting0236(1, 142);
  world.setting0236(2, 179);
  world.setting0236(5, 166);
  // Mirrored by the fade(1000, 1) near the end of mainScript, once the world and the player are in
  // place.
  world.fade(0, 0);
  world.setting030D(154);
  world.setting030C(154);
  world.setting01F0(6);
  world.setting0111(1);
  world.setClock(8, 0);
  world.prepareAreaXY(kStartX, kStartY);
  // The point lies 2 units further along y than the start, at 964.943.
  world.prepareArea(kStartX, kStartY + 2.0f, kStartZ);
}

Player& createPlayer() {
  Player& player = *new (playerStorage) Player(kStartX, kStartY, kStartZ);
  player.setModel("PLAYER2");
  player.command03C8();
  player.setHeading(kStartHeading);
  player.setting055E(150);
  player.setting055F(150);
  player.setting055D(1);
  player.setting0330(1);
  return player;
}

}  // namespace

// The order matters: the thread list is set up before a thread is started on it, the World exists
// before the helpers that take it, and the shared pointers are set before the intro can read them.
void mainScript() {
  initThreadList();
  sharedControl = new (controlStorage) ScriptControl;
  sharedControl->nameThread("MAIN");
  World& world = *new (worldStorage) World;
  sharedWorld = &world;
  setBoxes(world);
  setZones(world);
  placeWorldObjects();
  placeCarGenerators();
  setGlobals(world);
  Player& player = createPlayer();
  sharedPlayer = &player;
  world.registerPoint016C(kStartX, kStartY, kStartZ, kStartHeading);
  world.registerPoint016D(kStartX, kStartY, kStartZ, kStartHeading);
  world.setWeather(0);
  world.fade(1000, 1);
  world.selectArea(0);
  player.lockControls(0);
  // Stays last, since introScript dereferences sharedWorld and sharedPlayer without a null check.
  startHeadScriptThread(&introScript);
}

// Tests before it yields, so with no fade running it returns at once and the turn is not given up.
// It needs a script thread's record to yield on, which is why mainScript doesn't call it.
void waitWhileFading(ScriptThread* self, std::uint32_t pollMs) {
  while (sharedWorld->isFading() != 0) yieldFor(self, pollMs);
}

}  // namespace lumaset
