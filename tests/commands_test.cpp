// The command library on the substitute host: the exact commands every method issues, the model
// waits, and the markers' removal.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/actor.h"
#include "commands/car.h"
#include "commands/marker.h"
#include "commands/player.h"
#include "commands/script_control.h"
#include "commands/named_model_slot.h"
#include "commands/world.h"
#include "script_fixture.h"

using namespace lumaset;
using testing_support::ScriptTest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One expected command, written out byte by byte: opcode, then each parameter as the host reads
// it (0x01 + i32, 0x06 + f32, 0x03 + u16 slot, 8-byte names, 0x00 end byte).
class Wire {
 public:
  // The opcode goes out low byte first and without a type byte, so 0x03A4 starts the command as A4
  // 03. The constructor is explicit, so a bare number cannot turn into a command by accident in
  // the tables.
  explicit Wire(std::uint16_t opcode) { u16(opcode); }
  // The cast keeps the two's complement bits, so negative parameters need no special case: i(-1)
  // appends 01 FF FF FF FF and i(250) appends 01 FA 00 00 00.
  Wire& i(std::int32_t value) { return byte(0x01).u32(static_cast<std::uint32_t>(value)); }
  // The bits of the float are copied unchanged, so a later comparison is exact, without any
  // tolerance: f(1) appends 06 00 00 80 3F. A value that differs in its last bit, or only in the
  // sign of zero, counts as a different command.
  Wire& f(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return byte(0x06).u32(bits);
  }
  // The slot number takes two bytes, low byte first: v(1) appends 03 01 00.
  Wire& v(std::uint16_t slot) { return byte(0x03).u16(slot); }
  // Names carry no type byte and fill exactly eight bytes. A shorter name is padded with zeros and
  // a longer one is cut, so "!LONGERKEY" and "!LONGERK" give the same bytes. At eight characters
  // or more there is no terminating zero.
  Wire& s(const char* name) {
    const std::size_t length = std::strlen(name);
    for (std::size_t k = 0; k < 8; ++k) byte(k < length ? static_cast<std::uint8_t>(name[k]) : 0);
    return *this;
  }
  Wire& z() { return byte(0x00); }
  // The implicit conversion lets the tables list Wire chains where Bytes are expected, and lets a
  // chain go straight into push_back. It hands out a copy, so the builder may be a temporary.
  operator Bytes() const { return bytes_; }

 private:
  // Appends one byte and returns the builder, which is what makes the chained calls above
  // possible. The order of the calls is the order of the bytes.
  Wire& byte(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  // The first cast drops the high byte and the shift then supplies it, which gives low byte first
  // whatever the byte order of the machine running the test.
  Wire& u16(std::uint16_t value) { return byte(static_cast<std::uint8_t>(value)).byte(static_cast<std::uint8_t>(value >> 8)); }
  // Shifts of 0, 8, 16 and 24 emit the four bytes from lowest to highest: 10000 is 0x2710 and
  // comes out as 10 27 00 00.
  Wire& u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }
  Bytes bytes_;
};

// Truth values as a caller may hold them in a wider integer: only the low byte counts.
constexpr Flag lowByteOf(int value) { return static_cast<Flag>(value & 0xFF); }
// 0x100 is true as an int, but its low byte is 0. The cases using it expect the parameter 0, and
// would fail if a method tested the whole integer.
constexpr Flag kLowByteZero = lowByteOf(0x100);
// 0x101 has the low byte 1. The cases expect the parameter 1 for it, not 257.
constexpr Flag kLowByteOne = lowByteOf(0x101);

// The things a case acts on, made before the case runs so that their own commands stay out of it.
struct Scene {
  // Members are built in the order of their declaration, not of this list, so keep both the same.
  // The player and the car issue commands here, and the car constructor also waits for model 191,
  // so that model is loaded by the time a case runs. The two actors issue nothing until a case
  // calls them.
  explicit Scene(ScriptThread* thread)
      : self(thread), player(1, 2, 3), actor(thread, 1), other(thread, 0), car(thread, 191, 4, 5, 6, 1) {}
  // Kept for the cases that build objects of their own, since those constructors take the running
  // thread.
  ScriptThread* self;
  World world;
  Player player;
  // Made with 1, so release() lets go of it with 0x01C2 once it has been created.
  Actor actor;
  // Made with 0, so release() destroys it with 0x034F instead. It also serves as the second actor
  // where an order needs one.
  Actor other;
  // Its last argument 1 makes release() issue 0x01C3; a case that clears releaseOnly gets 0x00A6.
  Car car;
  // Stands in for the handle of some other entity. Methods taking a handle by address bind it to a
  // slot, so its value does not show in the expected bytes.
  std::int32_t variable = 0;
  // Targets for the methods that read a position back. They appear in the commands as slots, not
  // as floats.
  float x = 0, y = 0, z = 0;
};

// The commands a case issued lie between two thread names that no method issues.
constexpr const char* kBegin = "CASE";
constexpr const char* kEnd = "DONE";

// Collects the raw bytes of what lies strictly between the two marks, in the order of issue; the
// marks themselves are left out. Whatever is built before the first mark or torn down after the
// second stays out of the result.
std::vector<Bytes> commandsBetweenMarks(const substitute::SubstituteHost& host) {
  const Bytes begin = Wire(0x03A4).s(kBegin);
  const Bytes end = Wire(0x03A4).s(kEnd);
  std::vector<Bytes> out;
  bool inside = false;
  for (const auto& command : host.commands()) {
    // Marks are recognised by the whole command, not by the opcode alone. A case that names its
    // thread "MAIN" issues 0x03A4 too and still has that command collected.
    if (command.bytes == begin) {
      inside = true;
    } else if (command.bytes == end) {
      // The first end mark closes the list, so later commands, such as those from the scene's own
      // destruction, cannot reach it.
      return out;
    } else if (inside) {
      out.push_back(command.bytes);
    }
  }
  // Without this entry a script that stalls would look like one that issued nothing, and a case
  // expecting an empty list, such as Actor_Actor, would pass. The made-up opcode matches no
  // expected command, so the comparison fails instead.
  out.push_back(Wire(0xFFFF));  // the case never finished
  return out;
}

// One row of a table: what to run, and the full list of commands it must produce. The same type
// serves the cases with a model already loaded.
struct Case {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  // Runs inside the script thread, between the two marks. Objects it creates locally are destroyed
  // before the end mark, so the commands of their destructors belong to the expected list.
  std::function<void(Scene&)> run;
  // Complete and in order. An empty list is a claim of its own: the call must issue nothing.
  std::vector<Bytes> expected;
};
// GoogleTest finds this function by its name and argument type and uses it to print a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Handles are bound in the order of the format's v letters, so slot numbers count from 0 in each
// command.
const std::vector<Case>& sequenceCases() {
  // Built on the first call and kept until the program ends, so the table is ready whenever the
  // registration below asks for it, whatever the order of other static objects. The lambdas
  // capture nothing; all they work on comes through the Scene.
  static const std::vector<Case> cases = {
      // ScriptControl
      {"ScriptControl_wait", [](Scene&) { ScriptControl{}.wait(250); }, {Wire(0x0001).i(250)}},
      {"ScriptControl_nameThread", [](Scene&) { ScriptControl{}.nameThread("MAIN"); }, {Wire(0x03A4).s("MAIN")}},
      {"ScriptControl_isModelLoaded", [](Scene&) { ScriptControl{}.isModelLoaded(191); }, {Wire(0x0248).i(191)}},
      {"ScriptControl_endThread", [](Scene&) { ScriptControl{}.endThread(); }, {Wire(0x004E)}},
      // World as a whole
      {"World_isFading", [](Scene& s) { s.world.isFading(); }, {Wire(0x016B)}},
      {"World_fade", [](Scene& s) { s.world.fade(1500, 1); }, {Wire(0x0169).i(0).i(0).i(0), Wire(0x016A).i(1500).i(1)}},
      {"World_setClock", [](Scene& s) { s.world.setClock(23, 0); }, {Wire(0x00C0).i(23).i(0)}},
      {"World_setWeather", [](Scene& s) { s.world.setWeather(5); }, {Wire(0x01B6).i(5)}},
      {"World_lockWeather", [](Scene& s) { s.world.lockWeather(2); }, {Wire(0x01B5).i(2)}},
      {"World_selectArea", [](Scene& s) { s.world.selectArea(0); }, {Wire(0x04BB).i(0)}},
      {"World_selectAreaInStage", [](Scene& s) { s.world.selectAreaInStage(5); }, {Wire(0x04BB).i(5)}},
      {"World_prepareAreaXY", [](Scene& s) { s.world.prepareAreaXY(-1.5f, 2); }, {Wire(0x04E4).f(-1.5f).f(2)}},
      {"World_prepareArea", [](Scene& s) { s.world.prepareArea(1, 2, 3); }, {Wire(0x03CB).f(1).f(2).f(3)}},
      {"World_showTitleText", [](Scene& s) { s.world.showTitleText("!TITLE", 3000, 2); },
       {Wire(0x00BA).s("!TITLE").i(3000).i(2)}},
      {"World_showMessage", [](Scene& s) { s.world.showMessage("!WELC_1", 5000, 1); },
       {Wire(0x00BC).s("!WELC_1").i(5000).i(1)}},
      {"World_showMessageKeepsEightCharacters", [](Scene& s) { s.world.showMessage("!LONGERKEY", 10, 1); },
       {Wire(0x00BC).s("!LONGERK").i(10).i(1)}},
      {"World_showMessageFlagLowByteOne", [](Scene& s) { s.world.showMessage("!BAR", 10, kLowByteOne); },
       {Wire(0x00BC).s("!BAR").i(10).i(1)}},
      {"World_showMessageFlagLowByteZero", [](Scene& s) { s.world.showMessage("!BAR", 10, kLowByteZero); },
       {Wire(0x00BC).s("!BAR").i(10).i(0)}},
      {"World_showNumberText", [](Scene& s) { s.world.showNumberText("NUMBER", 7, 50, 2); },
       {Wire(0x01E4).s("NUMBER").i(7).i(50).i(2)}},
      {"World_showNumberTextAlt", [](Scene& s) { s.world.showNumberTextAlt("NUMBER", 7, 50, 2); },
       {Wire(0x01E3).s("NUMBER").i(7).i(50).i(2)}},
      {"World_setPresentationModeFlagLowByteOne", [](Scene& s) { s.world.setPresentationMode(kLowByteOne); },
       {Wire(0x02A3).i(1)}},
      {"World_setPresentationModeFlagLowByteZero", [](Scene& s) { s.world.setPresentationMode(kLowByteZero); },
       {Wire(0x02A3).i(0)}},
      {"World_setPresentationModeAnyNonZeroByte", [](Scene& s) { s.world.setPresentationMode(0x80); },
       {Wire(0x02A3).i(1)}},
      {"World_setCameraPosition", [](Scene& s) { s.world.setCameraPosition(1, 2, 3, 0, 0, 0); },
       {Wire(0x015F).f(1).f(2).f(3).f(0).f(0).f(0)}},
      {"World_pointCameraAt", [](Scene& s) { s.world.pointCameraAt(1, 2, 3, 2); }, {Wire(0x0160).f(1).f(2).f(3).i(2)}},
      {"World_pointCameraAtActor", [](Scene& s) { s.world.pointCameraAtActor(s.actor); },
       {Wire(0x0159).v(0).i(15).i(2)}},
      {"World_pointCameraAt0158", [](Scene& s) { s.world.pointCameraAt0158(&s.variable); },
       {Wire(0x0158).v(0).i(15).i(2)}},
      {"World_restoreCamera", [](Scene& s) { s.world.restoreCamera(); }, {Wire(0x02EB)}},
      {"World_cameraSetting0373", [](Scene& s) { s.world.cameraSetting0373(); }, {Wire(0x0373)}},
      {"World_registerPoint016C", [](Scene& s) { s.world.registerPoint016C(1, 2, 3, 270); },
       {Wire(0x016C).f(1).f(2).f(3).f(270)}},
      {"World_registerPoint016D", [](Scene& s) { s.world.registerPoint016D(1, 2, 3, 270); },
       {Wire(0x016D).f(1).f(2).f(3).f(270)}},
      {"World_boxSetting022B", [](Scene& s) { s.world.boxSetting022B(1, 2, 3, 4, 5, 6); },
       {Wire(0x022B).f(1).f(2).f(3).f(4).f(5).f(6)}},
      {"World_boxSetting022A", [](Scene& s) { s.world.boxSetting022A(1, 2, 3, 4, 5, 6); },
       {Wire(0x022A).f(1).f(2).f(3).f(4).f(5).f(6)}},
      {"World_boxSetting01E8", [](Scene& s) { s.world.boxSetting01E8(1, 2, 3, 4, 5, 6); },
       {Wire(0x01E8).f(1).f(2).f(3).f(4).f(5).f(6)}},
      {"World_zoneSetting015C", [](Scene& s) { s.world.zoneSetting015C("STREET2", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); },
       {Wire(0x015C).s("STREET2").i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8).i(9).i(10).i(11).i(12)}},
      {"World_zoneSetting0152", [](Scene& s) { s.world.zoneSetting0152("Z", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1); },
       {Wire(0x0152).s("Z").i(0).i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8).i(9).i(10).i(-1)}},
      {"World_zoneSetting04EC", [](Scene& s) { s.world.zoneSetting04EC("Z", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11); },
       {Wire(0x04EC).s("Z").i(0).i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8).i(9).i(10).i(11)}},
      {"World_zoneSetting0324", [](Scene& s) { s.world.zoneSetting0324("Z", 1, 2); }, {Wire(0x0324).s("Z").i(1).i(2)}},
      {"World_areaSetting0363", [](Scene& s) { s.world.areaSetting0363(1, 2, 3, 4, 5, 6); },
       {Wire(0x0363).f(1).f(2).f(3).f(4).i(5).i(6)}},
      {"World_areaSetting03B6", [](Scene& s) { s.world.areaSetting03B6(1, 2, 3, 4, 5, 6); },
       {Wire(0x03B6).f(1).f(2).f(3).f(4).i(5).i(6)}},
      {"World_setting04F9", [](Scene& s) { s.world.setting04F9(1, 2); }, {Wire(0x04F9).i(1).i(2)}},
      {"World_setting04FA", [](Scene& s) { s.world.setting04FA(0); }, {Wire(0x04FA).i(0)}},
      {"World_setting0395", [](Scene& s) { s.world.setting0395(kLowByteOne, 1, 2, 3, 4); },
       {Wire(0x0395).i(1).f(1).f(2).f(3).f(4)}},
      {"World_setting0395FlagLowByteZero", [](Scene& s) { s.world.setting0395(kLowByteZero, 1, 2, 3, 4); },
       {Wire(0x0395).i(0).f(1).f(2).f(3).f(4)}},
      {"World_setting03AD", [](Scene& s) { s.world.setting03AD(1); }, {Wire(0x03AD).i(1)}},
      {"World_setting030D", [](Scene& s) { s.world.setting030D(154); }, {Wire(0x030D).i(154)}},
      {"World_setting030C", [](Scene& s) { s.world.setting030C(154); }, {Wire(0x030C).i(154)}},
      {"World_setting01F0", [](Scene& s) { s.world.setting01F0(6); }, {Wire(0x01F0).i(6)}},
      {"World_setting0111", [](Scene& s) { s.world.setting0111(kLowByteOne); }, {Wire(0x0111).i(1)}},
      {"World_setting0111FlagLowByteZero", [](Scene& s) { s.world.setting0111(kLowByteZero); }, {Wire(0x0111).i(0)}},
      {"World_setting0236", [](Scene& s) { s.world.setting0236(1, 2); }, {Wire(0x0236).i(1).i(2)}},
      {"World_setting0235", [](Scene& s) { s.world.setting0235(1, 2); }, {Wire(0x0235).i(1).i(2)}},
      {"World_setting0394", [](Scene& s) { s.world.setting0394(3); }, {Wire(0x0394).i(3)}},
      {"World_setting018C", [](Scene& s) { s.world.setting018C(3, 1, 2, 4); }, {Wire(0x018C).i(3).f(1).f(2).f(4)}},
      {"World_command00BE", [](Scene& s) { s.world.command00BE(); }, {Wire(0x00BE)}},
      {"World_loadNamedSet04ED", [](Scene& s) { s.world.loadNamedSet04ED("STRIP"); }, {Wire(0x04ED).s("STRIP")}},
      {"World_namedSet04EF", [](Scene& s) { s.world.namedSet04EF("RIOT"); }, {Wire(0x04EF).s("RIOT")}},
      // World as a world object and as a car generator
      {"World_createObject", [](Scene& s) { s.world.createObject(1300, 1, 2, 3); },
       {Wire(0x029B).i(1300).f(1).f(2).f(3).v(0)}},
      {"World_setObjectHeading", [](Scene& s) { s.world.setObjectHeading(90); }, {Wire(0x0177).v(0).f(90)}},
      {"World_objectSetting034D", [](Scene& s) { s.world.objectSetting034D(1, 2, 3); },
       {Wire(0x034D).v(0).f(1).f(2).i(3)}},
      {"World_objectSetting0566", [](Scene& s) { s.world.objectSetting0566(4); }, {Wire(0x0566).v(0).i(4)}},
      {"World_objectSetting0392", [](Scene& s) { s.world.objectSetting0392(4); }, {Wire(0x0392).v(0).i(4)}},
      {"World_createCarGenerator", [](Scene& s) { s.world.createCarGenerator(1, 2, 3, 90, 191, -1, -1, 0, 0, 0, 0, 10000); },
       {Wire(0x014B).f(1).f(2).f(3).f(90).i(191).i(-1).i(-1).i(0).i(0).i(0).i(0).i(10000).v(0)}},
      {"World_setGeneratorMode", [](Scene& s) { s.world.setGeneratorMode(101); }, {Wire(0x014C).v(0).i(101)}},
      // Player
      {"Player_Player", [](Scene&) { Player{1, 2, 3}; },
       {Wire(0x0053).i(0).f(1).f(2).f(3).v(0), Wire(0x01F5).v(0).v(1)}},
      {"Player_setModel", [](Scene& s) { s.player.setModel("PLAYER2"); },
       {Wire(0x0352).v(0).s("PLAYER2"), Wire(0x038B), Wire(0x0353).v(0)}},
      {"Player_useModel052B", [](Scene& s) { s.player.useModel052B(258, 1); },
       {Wire(0x0247).i(258), Wire(0x038B), Wire(0x052B).v(0).i(1)}},
      {"Player_useModel052BAndRelease", [](Scene& s) { s.player.useModel052BAndRelease(258, 0); },
       {Wire(0x052B).v(0).i(0), Wire(0x0249).i(258)}},
      {"Player_lockControlsLocked", [](Scene& s) { s.player.lockControls(1); }, {Wire(0x01B4).v(0).i(0)}},
      {"Player_lockControlsFree", [](Scene& s) { s.player.lockControls(0); }, {Wire(0x01B4).v(0).i(1)}},
      {"Player_lockControlsFlagLowByteOne", [](Scene& s) { s.player.lockControls(kLowByteOne); },
       {Wire(0x01B4).v(0).i(0)}},
      {"Player_lockControlsFlagLowByteZero", [](Scene& s) { s.player.lockControls(kLowByteZero); },
       {Wire(0x01B4).v(0).i(1)}},
      {"Player_setPosition", [](Scene& s) { s.player.setPosition(1, 2, 3); }, {Wire(0x0055).v(0).f(1).f(2).f(3)}},
      {"Player_setHeading", [](Scene& s) { s.player.setHeading(270); }, {Wire(0x0171).v(0).f(270)}},
      {"Player_command03C8", [](Scene& s) { s.player.command03C8(); }, {Wire(0x03C8)}},
      {"Player_command0110", [](Scene& s) { s.player.command0110(); }, {Wire(0x0110).v(0)}},
      {"Player_getOffsetPosition", [](Scene& s) { s.player.getOffsetPosition(0, 3, 0, &s.x, &s.y, &s.z); },
       {Wire(0x04C4).v(0).f(0).f(3).f(0).v(1).v(2).v(3)}},
      {"Player_isNearPoint00F5", [](Scene& s) { s.player.isNearPoint00F5(1, 2, 3, 4, 5, 6, kLowByteZero); },
       {Wire(0x00F5).v(0).f(1).f(2).f(3).f(4).f(5).f(6).i(0)}},
      {"Player_isNearPoint00F6", [](Scene& s) { s.player.isNearPoint00F6(1, 2, 3, 1.5f, 2, 2, kLowByteOne); },
       {Wire(0x00F6).v(0).f(1).f(2).f(3).f(1.5f).f(2).f(2).i(1)}},
      {"Player_isInArea02B3", [](Scene& s) { s.player.isInArea02B3(1, 2, 3, 4, 5, 6, 3.5f, 0); },
       {Wire(0x02B3).v(0).f(1).f(2).f(3).f(4).f(5).f(6).f(3.5f).i(0)}},
      {"Player_setLevel010D", [](Scene& s) { s.player.setLevel010D(6); }, {Wire(0x010D).v(0).i(6)}},
      {"Player_setting055E", [](Scene& s) { s.player.setting055E(150); }, {Wire(0x055E).v(0).i(150)}},
      {"Player_setting055F", [](Scene& s) { s.player.setting055F(150); }, {Wire(0x055F).v(0).i(150)}},
      {"Player_setting055D", [](Scene& s) { s.player.setting055D(1); }, {Wire(0x055D).v(0).i(1)}},
      {"Player_setting0330", [](Scene& s) { s.player.setting0330(1); }, {Wire(0x0330).v(0).i(1)}},
      {"Player_setting0222", [](Scene& s) { s.player.setting0222(2); }, {Wire(0x0222).v(0).i(2)}},
      {"Player_setting035E", [](Scene& s) { s.player.setting035E(3); }, {Wire(0x035E).v(0).i(3)}},
      {"Player_setting0109", [](Scene& s) { s.player.setting0109(4); }, {Wire(0x0109).v(0).i(4)}},
      // Actor, apart from the waiting creations
      {"Actor_Actor", [](Scene& s) { Actor{s.self, 1}; }, {}},
      {"Actor_loadSpecialModel", [](Scene& s) { s.actor.loadSpecialModel(11, "PLAYER3"); },
       {Wire(0x023C).i(11).s("PLAYER3"), Wire(0x038B)}},
      {"Actor_createWith0129NoWait", [](Scene& s) { s.actor.createWith0129NoWait(&s.variable, 4, 7); },
       {Wire(0x0129).v(0).i(4).i(7).v(1)}},
      {"Actor_useModel052B", [](Scene& s) { s.actor.useModel052B(258, 1); },
       {Wire(0x0247).i(258), Wire(0x038B), Wire(0x052B).v(0).i(1)}},
      {"Actor_discard", [](Scene& s) { s.actor.discard(); }, {Wire(0x009B).v(0)}},
      {"Actor_destroy", [](Scene& s) { s.actor.destroy(); }, {Wire(0x034F).v(0)}},
      {"Actor_releaseNeverCreated", [](Scene& s) { s.actor.release(); }, {}},
      {"Actor_releaseOnly", [](Scene& s) { s.actor.createWith0129NoWait(&s.variable, 4, 7); s.actor.release(); },
       {Wire(0x0129).v(0).i(4).i(7).v(1), Wire(0x01C2).v(0)}},
      {"Actor_releaseDestroys", [](Scene& s) { s.other.createWith0129NoWait(&s.variable, 4, 7); s.other.release(); },
       {Wire(0x0129).v(0).i(4).i(7).v(1), Wire(0x034F).v(0)}},
      {"Actor_setHeading", [](Scene& s) { s.actor.setHeading(180); }, {Wire(0x0173).v(0).f(180)}},
      {"Actor_getOffsetPosition", [](Scene& s) { s.actor.getOffsetPosition(0, 0, 0, &s.x, &s.y, &s.z); },
       {Wire(0x00A0).v(0).f(0).f(0).f(0).v(1).v(2).v(3)}},
      {"Actor_moveTo0211", [](Scene& s) { s.actor.moveTo0211(1, 2); }, {Wire(0x0211).v(0).f(1).f(2)}},
      {"Actor_moveTo0239", [](Scene& s) { s.actor.moveTo0239(1, 2); }, {Wire(0x0239).v(0).f(1).f(2)}},
      {"Actor_performAction", [](Scene& s) { s.actor.performAction(12, 999999); }, {Wire(0x0372).v(0).i(12).i(999999)}},
      {"Actor_performAction04EB", [](Scene& s) { s.actor.performAction04EB(1, 2000); }, {Wire(0x04EB).v(0).i(1).i(2000)}},
      {"Actor_orderPlayer01DF", [](Scene& s) { s.actor.orderPlayer01DF(s.player); }, {Wire(0x01DF).v(0).v(1)}},
      {"Actor_orderPlayer01D2", [](Scene& s) { s.actor.orderPlayer01D2(s.player); }, {Wire(0x01D2).v(0).v(1)}},
      {"Actor_orderPlayer020F", [](Scene& s) { s.actor.orderPlayer020F(s.player); }, {Wire(0x020F).v(0).v(1)}},
      {"Actor_orderCar01D5", [](Scene& s) { s.actor.orderCar01D5(s.car); }, {Wire(0x01D5).v(0).v(1)}},
      {"Actor_orderCar01D4", [](Scene& s) { s.actor.orderCar01D4(s.car); }, {Wire(0x01D4).v(0).v(1)}},
      {"Actor_orderActor03F9", [](Scene& s) { s.actor.orderActor03F9(s.other, 20000); },
       {Wire(0x03F9).v(0).v(1).i(20000)}},
      {"Actor_order03E2", [](Scene& s) { s.actor.order03E2(); }, {Wire(0x03E2).v(0)}},
      {"Actor_order011C", [](Scene& s) { s.actor.order011C(); }, {Wire(0x011C).v(0)}},
      {"Actor_order01C9", [](Scene& s) { s.actor.order01C9(&s.other.handle); }, {Wire(0x01C9).v(0).v(1)}},
      {"Actor_order01CA", [](Scene& s) { s.actor.order01CA(&s.other.handle); }, {Wire(0x01CA).v(0).v(1)}},
      {"Actor_setting0243", [](Scene& s) { s.actor.setting0243(11); }, {Wire(0x0243).v(0).i(11)}},
      {"Actor_setting0319", [](Scene& s) { s.actor.setting0319(1); }, {Wire(0x0319).v(0).i(1)}},
      {"Actor_setting009C", [](Scene& s) { s.actor.setting009C(0); }, {Wire(0x009C).v(0).i(0)}},
      {"Actor_setting011A", [](Scene& s) { s.actor.setting011A(0); }, {Wire(0x011A).v(0).i(0)}},
      {"Actor_command01ED", [](Scene& s) { s.actor.command01ED(); }, {Wire(0x01ED).v(0)}},
      {"Actor_check0118", [](Scene& s) { s.actor.check0118(); }, {Wire(0x0118).v(0)}},
      {"Actor_isNearPoint00FE", [](Scene& s) { s.actor.isNearPoint00FE(1, 2, 3, 4, 5, 6, kLowByteOne); },
       {Wire(0x00FE).v(0).f(1).f(2).f(3).f(4).f(5).f(6).i(1)}},
      // Car, apart from its waiting constructor
      {"Car_destroy", [](Scene& s) { s.car.destroy(); }, {Wire(0x00A6).v(0)}},
      {"Car_releaseOnly", [](Scene& s) { s.car.release(); }, {Wire(0x01C3).v(0)}},
      {"Car_releaseDestroys", [](Scene& s) { s.car.releaseOnly = kLowByteZero; s.car.release(); }, {Wire(0x00A6).v(0)}},
      {"Car_setHeading", [](Scene& s) { s.car.setHeading(315); }, {Wire(0x0175).v(0).f(315)}},
      {"Car_setSpeed", [](Scene& s) { s.car.setSpeed(12.5f); }, {Wire(0x00AD).v(0).f(12.5f)}},
      {"Car_driveTo", [](Scene& s) { s.car.driveTo(1, 2, 3); }, {Wire(0x02C2).v(0).f(1).f(2).f(3)}},
      {"Car_setBehaviour", [](Scene& s) { s.car.setBehaviour(3); }, {Wire(0x00AF).v(0).i(3)}},
      {"Car_setNormalDriving", [](Scene& s) { s.car.setNormalDriving(); }, {Wire(0x00A9).v(0)}},
      {"Car_setPsychoDriving", [](Scene& s) { s.car.setPsychoDriving(); }, {Wire(0x00A8).v(0)}},
      {"Car_setImmunities", [](Scene& s) { s.car.setImmunities(1, 1, 1, 1, 1); },
       {Wire(0x02AC).v(0).i(1).i(1).i(1).i(1).i(1)}},
      {"Car_getOffsetPosition", [](Scene& s) { s.car.getOffsetPosition(1, 2, 3, &s.x, &s.y, &s.z); },
       {Wire(0x0407).v(0).f(1).f(2).f(3).v(1).v(2).v(3)}},
      {"Car_read0227", [](Scene& s) { s.car.read0227(); }, {Wire(0x0227).v(0).v(1)}},
      {"Car_isNearPoint01AF", [](Scene& s) { s.car.isNearPoint01AF(1, 2, 3, 4, 5, 6, 0); },
       {Wire(0x01AF).v(0).f(1).f(2).f(3).f(4).f(5).f(6).i(0)}},
      {"Car_setting00AE", [](Scene& s) { s.car.setting00AE(2); }, {Wire(0x00AE).v(0).i(2)}},
      {"Car_setting020A", [](Scene& s) { s.car.setting020A(2); }, {Wire(0x020A).v(0).i(2)}},
      {"Car_setting02AA", [](Scene& s) { s.car.setting02AA(kLowByteOne); }, {Wire(0x02AA).v(0).i(1)}},
      {"Car_setting0397", [](Scene& s) { s.car.setting0397(kLowByteZero); }, {Wire(0x0397).v(0).i(0)}},
      // Marker
      {"Marker_place", [](Scene&) { Marker marker; marker.place(1, 2, 3, 2); },
       {Wire(0x02A7).f(1).f(2).f(3).i(2).v(0), Wire(0x0164).v(0)}},
      {"Marker_place03BC", [](Scene&) { Marker marker; marker.place03BC(1, 2, 3, 4); },
       {Wire(0x03BC).f(1).f(2).f(3).f(4).v(0), Wire(0x0164).v(0)}},
      {"Marker_attach0161", [](Scene& s) { Marker marker; marker.attach0161(&s.variable, 1, 2); },
       {Wire(0x0161).v(0).i(1).i(2).v(1), Wire(0x0164).v(0)}},
      {"Marker_attach0162", [](Scene& s) { Marker marker; marker.attach0162(&s.variable, 1, 2); },
       {Wire(0x0162).v(0).i(1).i(2).v(1), Wire(0x0164).v(0)}},
      {"Marker_settingsOnlyOncePlaced", [](Scene&) {
         // The four settings carry different values, so the expected list tells which calls got
         // through: 1 and 2, given before the marker is placed, must be missing, while 3 and 4
         // must appear.
         Marker marker;
         marker.setting0165(1);
         marker.setting0168(2);
         marker.place(1, 2, 3, 2);
         // From here on the marker has a handle, and the same two methods that issued nothing
         // above now issue 0x0165 and 0x0168. The closing 0x0164 comes from the marker's
         // destructor.
         marker.setting0165(3);
         marker.setting0168(4);
       },
       {Wire(0x02A7).f(1).f(2).f(3).i(2).v(0), Wire(0x0165).v(0).i(3), Wire(0x0168).v(0).i(4), Wire(0x0164).v(0)}},
      {"Marker_neverPlacedRemovesNothing", [](Scene&) { delete new Marker; }, {}},
      {"Marker_removedOnce", [](Scene&) {
         // Made on the heap so that the moment of destruction is a statement of the case, after
         // the explicit remove().
         auto* marker = new Marker;
         marker->place(1, 2, 3, 2);
         // This call accounts for the single 0x0164 in the expected list. The deletion after it
         // must find nothing left to remove; a second 0x0164 would fail the case.
         marker->remove();
         delete marker;
       },
       {Wire(0x02A7).f(1).f(2).f(3).i(2).v(0), Wire(0x0164).v(0)}},
      {"Marker_settingsAfterRemovalAreDropped", [](Scene&) {
         Marker marker;
         marker.place(1, 2, 3, 2);
         // Removal puts the marker back into the state of one not placed: the setting below is
         // dropped, and the destructor at the end of the block adds no command either.
         marker.remove();
         marker.setting0165(1);
       },
       {Wire(0x02A7).f(1).f(2).f(3).i(2).v(0), Wire(0x0164).v(0)}},
      // SpecialModelSlot, apart from its waiting creations
      {"SpecialModelSlot_SpecialModelSlot", [](Scene& s) { SpecialModelSlot slot(s.self, 11, "PLAYER3"); },
       {Wire(0x023C).i(11).s("PLAYER3"), Wire(0x038B)}},
      {"SpecialModelSlot_deletingDestroysItsActor", [](Scene& s) {
         // Slot 1 stands for model 109, by the rule 108 plus slot. The constructor issues the load
         // request for the name and the load command, but no test of the model.
         auto* slot = new SpecialModelSlot(s.self, 1, "IGSAL");
         // The caller passes no model number; the 109 in the expected command is supplied by the
         // slot. Being the variant without a wait, it goes straight to 0x0129 without testing the
         // model.
         slot->createWith0129NoWait(&s.variable, 4);
         // The slot owns its actor: deleting it must issue 0x034F, which destroys the actor, and
         // not 0x01C2, which would only let go of it.
         delete slot;
       },
       {Wire(0x023C).i(1).s("IGSAL"), Wire(0x038B), Wire(0x0129).v(0).i(4).i(109).v(1), Wire(0x034F).v(0)}},
  };
  return cases;
}

// Adds the parameter to the plain fixture through a second base. ScriptTest itself stays free of
// parameters, so the single tests at the end can use it with TEST_F.
class CommandSequence : public ScriptTest, public ::testing::WithParamInterface<Case> {};

// Runs one row of the table in a fresh script and compares the bytes between the marks with the
// row's list.
TEST_P(CommandSequence, IssuesExactlyTheseCommands) {
  // Static, so the script below can reach it without a capture. A lambda without captures can
  // still be turned into a plain function pointer.
  static const Case* current;
  // Assigned apart from the declaration, because a static initialiser would run once only and
  // leave each later row with the first row's case. It must also happen before the script starts.
  current = &GetParam();
  auto& host = start([](ScriptThread* self) {
    // Built before the begin mark and destroyed after the end mark, so neither its creation
    // commands nor those of its destruction count for the case.
    Scene scene(self);
    ScriptControl{}.nameThread(kBegin);
    current->run(scene);
    ScriptControl{}.nameThread(kEnd);
  });
  // The time must cover the scene's wait for its car model and the case itself, including the 250
  // ms of ScriptControl_wait. If it ran out, the end mark would be absent and the comparison would
  // fail on the 0xFFFF entry.
  host.runUntil(2000);
  // Checked first and fatal, so a host that stopped on an error reports its own message and not
  // just a puzzling difference between byte lists.
  ASSERT_FALSE(host.failed()) << host.failureMessage();
  // Equality covers the number of commands, their order and each of their bytes, so an additional
  // command fails a case just as a missing one does.
  EXPECT_EQ(commandsBetweenMarks(host), GetParam().expected);
}

// The last argument names each test after its row, so a failure reads as CommandSequence with
// World_fade and not with a running number.
INSTANTIATE_TEST_SUITE_P(Library, CommandSequence, ::testing::ValuesIn(sequenceCases()),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// ---- Model waits -------------------------------------------------------------------------------

constexpr std::uint16_t kIsModelLoaded = 0x0248;
constexpr std::uint16_t kWait = 0x0001;

// Reverses the byte order used by Wire: 48 02 gives 0x0248. It reads two bytes without checking
// the size, so it needs a command that holds at least its opcode.
std::uint16_t opcodeOf(const Bytes& bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Compares opcodes only, so commands with the same opcode count together whatever their parameters
// are.
std::size_t countOpcode(const std::vector<Bytes>& commands, std::uint16_t opcode) {
  std::size_t n = 0;
  for (const Bytes& bytes : commands) n += opcodeOf(bytes) == opcode ? 1 : 0;
  return n;
}

// Models the world already holds cost their request, load and test, and nothing more.
using LoadedCase = Case;

// The creating methods show request, load, test and creation, while the two model commands show
// only the test before their own opcode. None of the lists holds a wait. The Car row builds a
// temporary that dies before the end mark, and its list ending with 0x00A5 states that this
// destruction issues nothing.
const std::vector<LoadedCase>& loadedCases() {
  // Model 7 (a person) and 191 (a vehicle) are loaded by the scene before the case runs.
  static const std::vector<LoadedCase> cases = {
      {"Actor_create", [](Scene& s) { s.other.create(4, 7, 1, 2, 3); },
       {Wire(0x0247).i(7), Wire(0x038B), Wire(0x0248).i(7), Wire(0x009A).i(4).i(7).f(1).f(2).f(3).v(0)}},
      {"Actor_createWith01C8", [](Scene& s) { s.other.createWith01C8(&s.car.handle, 4, 7, 1); },
       {Wire(0x0247).i(7), Wire(0x038B), Wire(0x0248).i(7), Wire(0x01C8).v(0).i(4).i(7).i(1).v(1)}},
      {"Actor_createWith0129", [](Scene& s) { s.other.createWith0129(&s.car.handle, 4, 7); },
       {Wire(0x0247).i(7), Wire(0x038B), Wire(0x0248).i(7), Wire(0x0129).v(0).i(4).i(7).v(1)}},
      {"Actor_modelCommand01B2SkipsTheWait", [](Scene& s) { s.actor.modelCommand01B2(7, 3); },
       {Wire(0x0248).i(7), Wire(0x01B2).v(0).i(7).i(3)}},
      {"Player_modelCommand01B1SkipsTheWait", [](Scene& s) { s.player.modelCommand01B1(s.self, 7, 3); },
       {Wire(0x0248).i(7), Wire(0x01B1).v(0).i(7).i(3)}},
      {"Car_Car", [](Scene& s) { Car(s.self, 191, 1, 2, 3, 0); },
       {Wire(0x0247).i(191), Wire(0x038B), Wire(0x0248).i(191), Wire(0x00A5).i(191).f(1).f(2).f(3).v(0)}},
  };
  return cases;
}

// A fixture class of its own, although the parameter type is the same: the rows are tied to the
// class, so sharing CommandSequence would run both tables through both test bodies.
class LoadedModel : public ScriptTest, public ::testing::WithParamInterface<LoadedCase> {};

TEST_P(LoadedModel, CostsOneRequestOneLoadOneTestAndNoYield) {
  static const LoadedCase* current;
  current = &GetParam();
  auto& host = start([](ScriptThread* self) {
    Scene scene(self);
    // Loads model 7 ahead of the begin mark; model 191 is already there through the scene's car.
    // Without this line the rows using model 7 would have to wait, and the yields would show up
    // between the marks.
    scene.actor.create(4, 7, 0, 0, 0);
    ScriptControl{}.nameThread(kBegin);
    current->run(scene);
    ScriptControl{}.nameThread(kEnd);
  });
  host.runUntil(2000);
  ASSERT_FALSE(host.failed()) << host.failureMessage();
  // No separate check for yields is needed: a single 0x0001 between the marks would make the lists
  // differ.
  EXPECT_EQ(commandsBetweenMarks(host), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Library, LoadedModel, ::testing::ValuesIn(loadedCases()),
                         [](const ::testing::TestParamInfo<LoadedCase>& row) { return std::string(row.param.name); });

// A model that is not loaded yet: tested and yielded for, at the object's own pace, until the
// world has loaded it; only then is the entity created.
struct WaitCase {
  const char* name;
  // Gets the thread and not a Scene, because a Scene creates a car of model 191 and would have
  // that model loaded before the Car row could wait for it.
  std::function<void(ScriptThread*)> run;
  // The opcode that may appear only after the model is loaded, exactly once and as the last
  // command of the case.
  std::uint16_t creating;
  // The parameter expected in each wait command. With 0 the script gives up its turn without
  // asking for a delay; the car constructor asks for 250 ms between tests.
  std::int32_t pollMs;
};
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

// The rows build their objects as temporaries inside the marks. Because the creating command must
// come last, each row also requires that their destruction adds nothing.
const std::vector<WaitCase>& waitCases() {
  static const std::vector<WaitCase> cases = {
      {"Car", [](ScriptThread* self) { Car(self, 191, 1, 2, 3, 1); }, 0x00A5, 250},
      {"Actor_create", [](ScriptThread* self) { Actor(self, 1).create(4, 7, 1, 2, 3); }, 0x009A, 0},
      {"Actor_createWith01C8", [](ScriptThread* self) { std::int32_t car = 0; Actor(self, 1).createWith01C8(&car, 4, 7, 0); },
       0x01C8, 0},
      {"Actor_createWith0129", [](ScriptThread* self) { std::int32_t car = 0; Actor(self, 1).createWith0129(&car, 4, 7); },
       0x0129, 0},
      {"Actor_modelCommand01B2", [](ScriptThread* self) { Actor(self, 1).modelCommand01B2(7, 1); }, 0x01B2, 0},
      {"Player_modelCommand01B1", [](ScriptThread* self) { Player(0, 0, 0).modelCommand01B1(self, 7, 1); }, 0x01B1, 0},
  };
  return cases;
}

class ModelWait : public ScriptTest, public ::testing::WithParamInterface<WaitCase> {};

// Checks a wait by its shape and not by a full list, since the number of rounds depends on how
// long the model takes to load. A correct run reads: request where there is one, then test and
// wait repeated, a last test, and the creation.
TEST_P(ModelWait, YieldsAtItsPaceUntilLoadedThenCreates) {
  static const WaitCase* current;
  current = &GetParam();
  auto& host = start([](ScriptThread* self) {
    ScriptControl{}.nameThread(kBegin);
    current->run(self);
    ScriptControl{}.nameThread(kEnd);
  }, {20, 40});
  // Long enough for the slowest row to see the model loaded. If the script were still waiting
  // here, the list would end with 0xFFFF and the check of the last command would fail.
  host.runUntil(20000);
  const std::vector<Bytes> commands = commandsBetweenMarks(host);
  // Fatal, because the next line reads the last element, which an empty list does not have.
  ASSERT_FALSE(commands.empty());
  // A wait that gave up early, or a command issued after the creation, fails here. The rest of the
  // test relies on this ending, so the check is fatal.
  ASSERT_EQ(opcodeOf(commands.back()), GetParam().creating) << "created once the model is loaded";
  EXPECT_EQ(countOpcode(commands, GetParam().creating), 1u);
  // Every round tests the model and then yields at the object's pace, until a test finds it loaded.
  const Bytes wait = Wire(kWait).i(GetParam().pollMs);
  // Counts the pairs of a test directly followed by a wait. In test, wait, test, wait, test,
  // create there are two rounds; the last test is followed by the creation and does not count.
  std::size_t rounds = 0;
  // Written as k + 1 < size, not k < size - 1, so that the unsigned size cannot wrap around on a
  // short list, and commands[k + 1] stays in range.
  for (std::size_t k = 0; k + 1 < commands.size(); ++k) {
    if (opcodeOf(commands[k]) != kIsModelLoaded || opcodeOf(commands[k + 1]) != kWait) continue;
    // Compares the whole command, so the pace is checked too: for the car it must be exactly 01 00
    // 01 FA 00 00 00.
    EXPECT_EQ(commands[k + 1], wait);
    ++rounds;
  }
  // Each counted round holds one wait. A larger total would therefore mean a wait that does not
  // directly follow a test.
  EXPECT_EQ(countOpcode(commands, kWait), rounds) << "no yield outside the test-and-yield rounds";
  // Lower bounds, so a load that takes a round more does not fail the test. The rows with pace 0
  // come back much sooner and so make far more rounds during the same load than the car with its
  // 250 ms.
  EXPECT_GE(rounds, GetParam().pollMs == 0 ? 39u : 3u);
  // The creation must directly follow a test of the model, with no yield or other command between
  // the two.
  EXPECT_EQ(opcodeOf(commands[commands.size() - 2]), kIsModelLoaded);
}

INSTANTIATE_TEST_SUITE_P(Library, ModelWait, ::testing::ValuesIn(waitCases()),
                         [](const ::testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });

// The counterpart to the rows above: the wait has no time limit of its own, so as long as the
// model is not loaded, nothing is created and the script goes on testing.
TEST_F(ScriptTest, AModelThatNeverLoadsKeepsTheCreatorYielding) {
  auto& host = start([](ScriptThread* self) {
    ScriptControl{}.nameThread(kBegin);
    // The script does not get past this constructor, so the end mark is not issued. For that
    // reason the checks read the host's full list and not the part between the marks.
    Car(self, 191, 1, 2, 3, 1);
    ScriptControl{}.nameThread(kEnd);
  }, {20, 1000000});
  // 60000 ms at one test per 250 ms allows about 240 tests. The bound of 200 below leaves room for
  // rounds of up to 300 ms.
  host.runUntil(60000);
  std::vector<Bytes> issued;
  for (const auto& command : host.commands()) issued.push_back(command.bytes);
  EXPECT_EQ(countOpcode(issued, 0x00A5), 0u);
  EXPECT_GE(countOpcode(issued, kIsModelLoaded), 200u) << "one test every 250 ms for a minute";
  // A script stopped in the middle of its wait has the yield as its last command. It shows that
  // the constructor is still in its loop and has not moved on.
  EXPECT_EQ(issued.back(), Bytes(Wire(kWait).i(250)));
}

// Follows a special model from its name to the finished actor, first in the commands and then in
// the state of the world.
TEST_F(ScriptTest, TheDummyIsCreatedFromTheSpecialModelInSlot11) {
  auto& host = start([](ScriptThread* self) {
    Actor dummy(self, 1);
    // Slot 11 corresponds to model 119, that is 108 + 11. An Actor does not work this out itself,
    // so the number given to create() below has to match the slot by hand.
    dummy.loadSpecialModel(11, "PLAYER3");
    dummy.create(4, 119, 1, 2, 3);
    ScriptControl{}.nameThread(kEnd);
  });
  host.runUntil(2000);
  std::vector<Bytes> issued;
  for (const auto& command : host.commands()) issued.push_back(command.bytes);
  // The handle is slot 0 because it is the only variable bound in this command.
  const Bytes create = Wire(0x009A).i(4).i(119).f(1).f(2).f(3).v(0);
  const auto created = std::find(issued.begin(), issued.end(), create);
  // Fatal, because the next check steps back from this position to look at the preceding command.
  // There is one, since loading the special model comes first.
  ASSERT_NE(created, issued.end());
  // The model number is tested right before the creation, as for an ordinary model.
  EXPECT_EQ(*(created - 1), Bytes(Wire(kIsModelLoaded).i(119)));
  // The world files the name under the model number 119, not under the slot number 11.
  EXPECT_EQ(host.world().specialModelName(119), "PLAYER3");
  EXPECT_TRUE(host.world().modelLoaded(119));
  const auto actors = host.world().actors();
  // Fatal, because the checks below read actors[0]. The script creates no player and no other
  // actor, so one entry is the whole list.
  ASSERT_EQ(actors.size(), 1u);
  EXPECT_EQ(actors[0].model, 119);
  // Compared as an optional, so an actor without a special name fails the check and is not read as
  // an empty string.
  EXPECT_EQ(actors[0].specialName, std::optional<std::string>("PLAYER3"));
  EXPECT_FLOAT_EQ(actors[0].position.z, 3.0f);
}

// Covers the waiting creation of the slot and its destructor, and shows that the slot supplies the
// model number itself.
TEST_F(ScriptTest, ASpecialModelSlotCreatesItsActorAs108PlusSlotAndDestroysItWhenDeleted) {
  auto& host = start([](ScriptThread* self) {
    {
      // Lives in an inner block so that its destructor runs at the closing brace, between the two
      // marks.
      SpecialModelSlot slot(self, 2, "IGMAID");
      // No model number is passed. Slot 2 must give 108 + 2 = 110, which the creation command is
      // checked for below.
      slot.create(4, 1, 2, 3);
      // Set after the creation and just before the block closes, so what follows it up to the end
      // mark comes from the slot's destructor alone.
      ScriptControl{}.nameThread(kBegin);
    }
    ScriptControl{}.nameThread(kEnd);
  });
  host.runUntil(2000);
  std::vector<Bytes> issued;
  for (const auto& command : host.commands()) issued.push_back(command.bytes);
  // The very first command of the script must be the request for the name, so nothing may be
  // issued ahead of it by the constructor.
  EXPECT_EQ(issued.front(), Bytes(Wire(0x023C).i(2).s("IGMAID")));
  // Searched for in the full list, because the creation happens before the begin mark.
  EXPECT_NE(std::find(issued.begin(), issued.end(), Bytes(Wire(0x009A).i(4).i(110).f(1).f(2).f(3).v(0))), issued.end());
  // Exactly one command: the actor is destroyed, and the destructor issues nothing else.
  EXPECT_EQ(commandsBetweenMarks(host), std::vector<Bytes>{Wire(0x034F).v(0)});
  // Read after the slot is gone. Deleting it takes away the actor but leaves the name in the world
  // under 110.
  EXPECT_EQ(host.world().specialModelName(110), "IGMAID");
}

}  // namespace
