#pragma once
// The host command table: every host command the command library can issue, one row each, in
// the order the host's interface lists them. The list is declared once here; the row array, the
// ids, the names and the substitute host's decoder are all generated from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/wire_format.h"

// X(name, opcode, format): the name the system knows the command by, the 16-bit host opcode and
// the parameter format (i integer, f float, s 8-byte name, v variable, z end of a list).
// Rows 23 and 116 are the same command; the world-setup script issues the first, the stage the
// second. The rows named unusedNNNN belong to the table but no method issues them.
#define LUMASET_COMMANDS(X) \
    X(requestModel,            0x0247, "i")  /* row 1 */ \
    X(loadRequestedModels,     0x038B, "")  /* row 2 */ \
    X(createCar,               0x00A5, "ifffv")  /* row 3 */ \
    X(requestSpecialModel,     0x023C, "is")  /* row 4 */ \
    X(createActor,             0x009A, "iifffv")  /* row 5 */ \
    X(destroyActor,            0x034F, "v")  /* row 6 */ \
    X(setWeather,              0x01B6, "i")  /* row 7 */ \
    X(lockWeather,             0x01B5, "i")  /* row 8 */ \
    X(fadeSetup,               0x0169, "iii")  /* row 9 */ \
    X(fadeStart,               0x016A, "ii")  /* row 10 */ \
    X(isFading,                0x016B, "")  /* row 11 */ \
    X(lockControls,            0x01B4, "vi")  /* row 12 */ \
    X(nameThread,              0x03A4, "s")  /* row 13 */ \
    X(setting01F0,             0x01F0, "i")  /* row 14 */ \
    X(setting0111,             0x0111, "i")  /* row 15 */ \
    X(setClock,                0x00C0, "ii")  /* row 16 */ \
    X(prepareAreaXY,           0x04E4, "ff")  /* row 17 */ \
    X(prepareArea,             0x03CB, "fff")  /* row 18 */ \
    X(createPlayer,            0x0053, "ifffv")  /* row 19 */ \
    X(getPlayerActor,          0x01F5, "vv")  /* row 20 */ \
    X(requestPlayerModel,      0x0352, "vs")  /* row 21 */ \
    X(applyPlayerModel,        0x0353, "v")  /* row 22 */ \
    X(selectArea,              0x04BB, "i")  /* row 23 */ \
    X(order03E2,               0x03E2, "v")  /* row 24 */ \
    X(order011C,               0x011C, "v")  /* row 25 */ \
    X(orderCar01D4,            0x01D4, "vv")  /* row 26 */ \
    X(orderCar01D5,            0x01D5, "vv")  /* row 27 */ \
    X(unused0229,              0x0229, "vii")  /* row 28 */ \
    X(wait,                    0x0001, "i")  /* row 29 */ \
    X(startThread,             0x00D7, "iz")  /* row 30 */ \
    X(endThread,               0x004E, "")  /* row 31 */ \
    X(destroyCar,              0x00A6, "v")  /* row 32 */ \
    X(setCarHeading,           0x0175, "vf")  /* row 33 */ \
    X(getCarOffsetPosition,    0x0407, "vfffvvv")  /* row 34 */ \
    X(setSpeed,                0x00AD, "vf")  /* row 35 */ \
    X(isModelLoaded,           0x0248, "i")  /* row 36 */ \
    X(createActorWith0129,     0x0129, "viiv")  /* row 37 */ \
    X(createActorWith01C8,     0x01C8, "viiiv")  /* row 38 */ \
    X(driveTo,                 0x02C2, "vfff")  /* row 39 */ \
    X(setting00AE,             0x00AE, "vi")  /* row 40 */ \
    X(setting02AA,             0x02AA, "vi")  /* row 41 */ \
    X(actorModelCommand01B2,   0x01B2, "vii")  /* row 42 */ \
    X(command01ED,             0x01ED, "v")  /* row 43 */ \
    X(setting0243,             0x0243, "vi")  /* row 44 */ \
    X(setting0319,             0x0319, "vi")  /* row 45 */ \
    X(setting0394,             0x0394, "i")  /* row 46 */ \
    X(command0110,             0x0110, "v")  /* row 47 */ \
    X(setting020A,             0x020A, "vi")  /* row 48 */ \
    X(releaseActor,            0x01C2, "v")  /* row 49 */ \
    X(releaseCar,              0x01C3, "v")  /* row 50 */ \
    X(setLevel010D,            0x010D, "vi")  /* row 51 */ \
    X(setting0222,             0x0222, "vi")  /* row 52 */ \
    X(setting035E,             0x035E, "vi")  /* row 53 */ \
    X(setting055E,             0x055E, "vi")  /* row 54 */ \
    X(setting055F,             0x055F, "vi")  /* row 55 */ \
    X(setting0330,             0x0330, "vi")  /* row 56 */ \
    X(setting055D,             0x055D, "vi")  /* row 57 */ \
    X(read0227,                0x0227, "vv")  /* row 58 */ \
    X(showTitleText,           0x00BA, "sii")  /* row 59 */ \
    X(showMessage,             0x00BC, "sii")  /* row 60 */ \
    X(showNumberTextAlt,       0x01E3, "siii")  /* row 61 */ \
    X(setting0397,             0x0397, "vi")  /* row 62 */ \
    X(setPresentationMode,     0x02A3, "i")  /* row 63 */ \
    X(cameraSetting0373,       0x0373, "")  /* row 64 */ \
    X(pointCameraAt0158,       0x0158, "vii")  /* row 65 */ \
    X(pointCameraAtActor,      0x0159, "vii")  /* row 66 */ \
    X(pointCameraAt,           0x0160, "fffi")  /* row 67 */ \
    X(restoreCamera,           0x02EB, "")  /* row 68 */ \
    X(setCameraPosition,       0x015F, "ffffff")  /* row 69 */ \
    X(orderPlayer01DF,         0x01DF, "vv")  /* row 70 */ \
    X(attachMarker0161,        0x0161, "viiv")  /* row 71 */ \
    X(attachMarker0162,        0x0162, "viiv")  /* row 72 */ \
    X(removeMarker,            0x0164, "v")  /* row 73 */ \
    X(markerSetting0165,       0x0165, "vi")  /* row 74 */ \
    X(markerSetting0168,       0x0168, "vi")  /* row 75 */ \
    X(setBehaviour,            0x00AF, "vi")  /* row 76 */ \
    X(order01C9,               0x01C9, "vv")  /* row 77 */ \
    X(order01CA,               0x01CA, "vv")  /* row 78 */ \
    X(check0118,               0x0118, "v")  /* row 79 */ \
    X(isNearPoint00F6,         0x00F6, "vffffffi")  /* row 80 */ \
    X(placeMarker,             0x02A7, "fffiv")  /* row 81 */ \
    X(isNearPoint00F5,         0x00F5, "vffffffi")  /* row 82 */ \
    X(isNearPoint00FE,         0x00FE, "vffffffi")  /* row 83 */ \
    X(isNearPoint01AF,         0x01AF, "vffffffi")  /* row 84 */ \
    X(setPlayerHeading,        0x0171, "vf")  /* row 85 */ \
    X(playerModelCommand01B1,  0x01B1, "vii")  /* row 86 */ \
    X(setting0109,             0x0109, "vi")  /* row 87 */ \
    X(registerPoint016C,       0x016C, "ffff")  /* row 88 */ \
    X(registerPoint016D,       0x016D, "ffff")  /* row 89 */ \
    X(releaseModel,            0x0249, "i")  /* row 90 */ \
    X(discardActor,            0x009B, "v")  /* row 91 */ \
    X(getPlayerOffsetPosition, 0x04C4, "vfffvvv")  /* row 92 */ \
    X(orderPlayer020F,         0x020F, "vv")  /* row 93 */ \
    X(performAction,           0x0372, "vii")  /* row 94 */ \
    X(unused03F3,              0x03F3, "vii")  /* row 95 */ \
    X(performAction04EB,       0x04EB, "vii")  /* row 96 */ \
    X(orderPlayer01D2,         0x01D2, "vv")  /* row 97 */ \
    X(setting009C,             0x009C, "vi")  /* row 98 */ \
    X(setPsychoDriving,        0x00A8, "v")  /* row 99 */ \
    X(setNormalDriving,        0x00A9, "v")  /* row 100 */ \
    X(setImmunities,           0x02AC, "viiiii")  /* row 101 */ \
    X(setting018C,             0x018C, "ifff")  /* row 102 */ \
    X(unused0054,              0x0054, "vfff")  /* row 103 */ \
    X(orderActor03F9,          0x03F9, "vvi")  /* row 104 */ \
    X(showNumberText,          0x01E4, "siii")  /* row 105 */ \
    X(setActorHeading,         0x0173, "vf")  /* row 106 */ \
    X(command00BE,             0x00BE, "")  /* row 107 */ \
    X(placeMarker03BC,         0x03BC, "ffffv")  /* row 108 */ \
    X(boxSetting022B,          0x022B, "ffffff")  /* row 109 */ \
    X(boxSetting01E8,          0x01E8, "ffffff")  /* row 110 */ \
    X(zoneSetting015C,         0x015C, "siiiiiiiiiiii")  /* row 111 */ \
    X(zoneSetting0152,         0x0152, "siiiiiiiiiiii")  /* row 112 */ \
    X(zoneSetting04EC,         0x04EC, "siiiiiiiiiiii")  /* row 113 */ \
    X(zoneSetting0324,         0x0324, "sii")  /* row 114 */ \
    X(boxSetting022A,          0x022A, "ffffff")  /* row 115 */ \
    X(selectAreaInStage,       0x04BB, "i")  /* row 116 */ \
    X(setting0395,             0x0395, "iffff")  /* row 117 */ \
    X(setting03AD,             0x03AD, "i")  /* row 118 */ \
    X(setPosition,             0x0055, "vfff")  /* row 119 */ \
    X(isInArea02B3,            0x02B3, "vfffffffi")  /* row 120 */ \
    X(setting04F9,             0x04F9, "ii")  /* row 121 */ \
    X(setting04FA,             0x04FA, "i")  /* row 122 */ \
    X(command03C8,             0x03C8, "")  /* row 123 */ \
    X(createObject,            0x029B, "ifffv")  /* row 124 */ \
    X(setting030D,             0x030D, "i")  /* row 125 */ \
    X(setting030C,             0x030C, "i")  /* row 126 */ \
    X(objectSetting034D,       0x034D, "vffi")  /* row 127 */ \
    X(setObjectHeading,        0x0177, "vf")  /* row 128 */ \
    X(objectSetting0566,       0x0566, "vi")  /* row 129 */ \
    X(loadNamedSet04ED,        0x04ED, "s")  /* row 130 */ \
    X(namedSet04EF,            0x04EF, "s")  /* row 131 */ \
    X(setting011A,             0x011A, "vi")  /* row 132 */ \
    X(createCarGenerator,      0x014B, "ffffiiiiiiiiv")  /* row 133 */ \
    X(setGeneratorMode,        0x014C, "vi")  /* row 134 */ \
    X(areaSetting0363,         0x0363, "ffffii")  /* row 135 */ \
    X(areaSetting03B6,         0x03B6, "ffffii")  /* row 136 */ \
    X(objectSetting0392,       0x0392, "vi")  /* row 137 */ \
    X(setting0235,             0x0235, "ii")  /* row 138 */ \
    X(setting0236,             0x0236, "ii")  /* row 139 */ \
    X(getActorOffsetPosition,  0x00A0, "vfffvvv")  /* row 140 */ \
    X(moveTo0211,              0x0211, "vff")  /* row 141 */ \
    X(moveTo0239,              0x0239, "vff")  /* row 142 */ \
    X(useModel052B,            0x052B, "vi")  /* row 143 */

namespace lumaset {

enum class Cmd : std::uint8_t {
#define LUMASET_COMMAND_ID(name, opcode, format) name,
  LUMASET_COMMANDS(LUMASET_COMMAND_ID)
#undef LUMASET_COMMAND_ID
};

inline constexpr CommandDesc commandTable[] = {
#define LUMASET_COMMAND_ROW(name, opcode, format) {opcode, format},
    LUMASET_COMMANDS(LUMASET_COMMAND_ROW)
#undef LUMASET_COMMAND_ROW
};

inline constexpr std::string_view commandNames[] = {
#define LUMASET_COMMAND_NAME(name, opcode, format) #name,
    LUMASET_COMMANDS(LUMASET_COMMAND_NAME)
#undef LUMASET_COMMAND_NAME
};

inline constexpr std::size_t kCommandCount = 143;

constexpr const CommandDesc& command(Cmd id) { return commandTable[static_cast<std::size_t>(id)]; }
constexpr std::string_view commandName(Cmd id) { return commandNames[static_cast<std::size_t>(id)]; }

namespace table_checks {

constexpr bool everyRow(bool (*test)(const CommandDesc&)) {
  for (const CommandDesc& row : commandTable)
    if (!test(row)) return false;
  return true;
}

static_assert(sizeof(commandTable) == kCommandCount * sizeof(CommandDesc), "143 rows of 16 bytes");
static_assert(std::size(commandNames) == kCommandCount);
static_assert(everyRow([](const CommandDesc& row) { return formatLetters(row) <= kMaxFormatLetters; }),
              "a format has at most 13 letters and its NUL");
static_assert(everyRow([](const CommandDesc& row) { return countOf(row, 'v') <= kMaxRowVariables; }),
              "no command carries more than four variables");
static_assert(everyRow([](const CommandDesc& row) { return encodedLength(row) <= kCommandBufferSize; }),
              "every command fits the command buffer");
static_assert(encodedLength(command(Cmd::zoneSetting015C)) == 70, "the longest encoding");
static_assert(encodedLength(command(Cmd::wait)) == 7 && encodedLength(command(Cmd::startThread)) == 8 &&
                  encodedLength(command(Cmd::showMessage)) == 20 && encodedLength(command(Cmd::setCarHeading)) == 10,
              "the worked encodings' lengths");

}  // namespace table_checks
}  // namespace lumaset
