#pragma once
// The host command table: every host command the command library can issue, one row each, in
// the order the host's interface lists them. The list is declared once here; the row array, the
// ids, the names and the substitute host's decoder are all generated from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/command_args.h"
#include "bridge/wire_format.h"

// X(name, opcode, format, args): the name the system knows the command by, the 16-bit host
// opcode, the parameter format (i integer, f float, s 8-byte name, v variable, z end of a list)
// and what the parameters carry, by the names of bridge/command_args.h, "&" marking each variable
// the host writes back and "_" a parameter nothing reads. A row that nothing reads by name has no
// names. The args are compile-time only: the DLL holds the opcode and format alone.
// Rows 23 and 116 are the same command; the world-setup script issues the first, the stage the
// second. The rows named unusedNNNN belong to the table but no method issues them.
#define LUMASET_COMMANDS(X) \
    X(requestModel,            0x0247, "i", "model")  /* row 1 */ \
    X(loadRequestedModels,     0x038B, "", "")  /* row 2 */ \
    X(createCar,               0x00A5, "ifffv", "model at &car")  /* row 3 */ \
    X(requestSpecialModel,     0x023C, "is", "slot name")  /* row 4 */ \
    X(createActor,             0x009A, "iifffv", "type model at &actor")  /* row 5 */ \
    X(destroyActor,            0x034F, "v", "actor")  /* row 6 */ \
    X(setWeather,              0x01B6, "i", "weather")  /* row 7 */ \
    X(lockWeather,             0x01B5, "i", "weather")  /* row 8 */ \
    X(fadeSetup,               0x0169, "iii", "")  /* row 9 */ \
    X(fadeStart,               0x016A, "ii", "ms direction")  /* row 10 */ \
    X(isFading,                0x016B, "", "")  /* row 11 */ \
    X(lockControls,            0x01B4, "vi", "player free")  /* row 12 */ \
    X(nameThread,              0x03A4, "s", "")  /* row 13 */ \
    X(setting01F0,             0x01F0, "i", "")  /* row 14 */ \
    X(setting0111,             0x0111, "i", "")  /* row 15 */ \
    X(setClock,                0x00C0, "ii", "hours minutes")  /* row 16 */ \
    X(prepareAreaXY,           0x04E4, "ff", "")  /* row 17 */ \
    X(prepareArea,             0x03CB, "fff", "")  /* row 18 */ \
    X(createPlayer,            0x0053, "ifffv", "number at &player")  /* row 19 */ \
    X(getPlayerActor,          0x01F5, "vv", "player &actor")  /* row 20 */ \
    X(requestPlayerModel,      0x0352, "vs", "actor name")  /* row 21 */ \
    X(applyPlayerModel,        0x0353, "v", "actor")  /* row 22 */ \
    X(selectArea,              0x04BB, "i", "area")  /* row 23 */ \
    X(order03E2,               0x03E2, "v", "actor")  /* row 24 */ \
    X(order011C,               0x011C, "v", "actor")  /* row 25 */ \
    X(orderCar01D4,            0x01D4, "vv", "actor car")  /* row 26 */ \
    X(orderCar01D5,            0x01D5, "vv", "actor car")  /* row 27 */ \
    X(unused0229,              0x0229, "vii", "")  /* row 28 */ \
    X(wait,                    0x0001, "i", "")  /* row 29 */ \
    X(startThread,             0x00D7, "iz", "")  /* row 30 */ \
    X(endThread,               0x004E, "", "")  /* row 31 */ \
    X(destroyCar,              0x00A6, "v", "car")  /* row 32 */ \
    X(setCarHeading,           0x0175, "vf", "car heading")  /* row 33 */ \
    X(getCarOffsetPosition,    0x0407, "vfffvvv", "car offset &pointX &pointY &pointZ")  /* row 34 */ \
    X(setSpeed,                0x00AD, "vf", "car speed")  /* row 35 */ \
    X(isModelLoaded,           0x0248, "i", "model")  /* row 36 */ \
    X(createActorWith0129,     0x0129, "viiv", "car type model &actor")  /* row 37 */ \
    X(createActorWith01C8,     0x01C8, "viiiv", "car type model seat &actor")  /* row 38 */ \
    X(driveTo,                 0x02C2, "vfff", "car at")  /* row 39 */ \
    X(setting00AE,             0x00AE, "vi", "car _")  /* row 40 */ \
    X(setting02AA,             0x02AA, "vi", "car _")  /* row 41 */ \
    X(actorModelCommand01B2,   0x01B2, "vii", "actor _ _")  /* row 42 */ \
    X(command01ED,             0x01ED, "v", "actor")  /* row 43 */ \
    X(setting0243,             0x0243, "vi", "actor _")  /* row 44 */ \
    X(setting0319,             0x0319, "vi", "actor _")  /* row 45 */ \
    X(setting0394,             0x0394, "i", "")  /* row 46 */ \
    X(command0110,             0x0110, "v", "player")  /* row 47 */ \
    X(setting020A,             0x020A, "vi", "car _")  /* row 48 */ \
    X(releaseActor,            0x01C2, "v", "actor")  /* row 49 */ \
    X(releaseCar,              0x01C3, "v", "car")  /* row 50 */ \
    X(setLevel010D,            0x010D, "vi", "player level")  /* row 51 */ \
    X(setting0222,             0x0222, "vi", "player _")  /* row 52 */ \
    X(setting035E,             0x035E, "vi", "player _")  /* row 53 */ \
    X(setting055E,             0x055E, "vi", "player _")  /* row 54 */ \
    X(setting055F,             0x055F, "vi", "player _")  /* row 55 */ \
    X(setting0330,             0x0330, "vi", "player _")  /* row 56 */ \
    X(setting055D,             0x055D, "vi", "player _")  /* row 57 */ \
    X(read0227,                0x0227, "vv", "car &value")  /* row 58 */ \
    X(showTitleText,           0x00BA, "sii", "key ms style")  /* row 59 */ \
    X(showMessage,             0x00BC, "sii", "key ms _")  /* row 60 */ \
    X(showNumberTextAlt,       0x01E3, "siii", "key number ms style")  /* row 61 */ \
    X(setting0397,             0x0397, "vi", "car _")  /* row 62 */ \
    X(setPresentationMode,     0x02A3, "i", "on")  /* row 63 */ \
    X(cameraSetting0373,       0x0373, "", "")  /* row 64 */ \
    X(pointCameraAt0158,       0x0158, "vii", "")  /* row 65 */ \
    X(pointCameraAtActor,      0x0159, "vii", "actor _ _")  /* row 66 */ \
    X(pointCameraAt,           0x0160, "fffi", "at _")  /* row 67 */ \
    X(restoreCamera,           0x02EB, "", "")  /* row 68 */ \
    X(setCameraPosition,       0x015F, "ffffff", "at _ _ _")  /* row 69 */ \
    X(orderPlayer01DF,         0x01DF, "vv", "actor player")  /* row 70 */ \
    X(attachMarker0161,        0x0161, "viiv", "car style _ &marker")  /* row 71 */ \
    X(attachMarker0162,        0x0162, "viiv", "actor style _ &marker")  /* row 72 */ \
    X(removeMarker,            0x0164, "v", "marker")  /* row 73 */ \
    X(markerSetting0165,       0x0165, "vi", "marker _")  /* row 74 */ \
    X(markerSetting0168,       0x0168, "vi", "marker _")  /* row 75 */ \
    X(setBehaviour,            0x00AF, "vi", "car _")  /* row 76 */ \
    X(order01C9,               0x01C9, "vv", "actor other")  /* row 77 */ \
    X(order01CA,               0x01CA, "vv", "actor other")  /* row 78 */ \
    X(check0118,               0x0118, "v", "actor")  /* row 79 */ \
    X(isNearPoint00F6,         0x00F6, "vffffffi", "player at halfSize show")  /* row 80 */ \
    X(placeMarker,             0x02A7, "fffiv", "at style &marker")  /* row 81 */ \
    X(isNearPoint00F5,         0x00F5, "vffffffi", "player at halfSize show")  /* row 82 */ \
    X(isNearPoint00FE,         0x00FE, "vffffffi", "actor at halfSize show")  /* row 83 */ \
    X(isNearPoint01AF,         0x01AF, "vffffffi", "car at halfSize show")  /* row 84 */ \
    X(setPlayerHeading,        0x0171, "vf", "player heading")  /* row 85 */ \
    X(playerModelCommand01B1,  0x01B1, "vii", "player _ _")  /* row 86 */ \
    X(setting0109,             0x0109, "vi", "player _")  /* row 87 */ \
    X(registerPoint016C,       0x016C, "ffff", "")  /* row 88 */ \
    X(registerPoint016D,       0x016D, "ffff", "")  /* row 89 */ \
    X(releaseModel,            0x0249, "i", "model")  /* row 90 */ \
    X(discardActor,            0x009B, "v", "actor")  /* row 91 */ \
    X(getPlayerOffsetPosition, 0x04C4, "vfffvvv", "actor offset &pointX &pointY &pointZ")  /* row 92 */ \
    X(orderPlayer020F,         0x020F, "vv", "actor player")  /* row 93 */ \
    X(performAction,           0x0372, "vii", "actor _ _")  /* row 94 */ \
    X(unused03F3,              0x03F3, "vii", "")  /* row 95 */ \
    X(performAction04EB,       0x04EB, "vii", "actor _ _")  /* row 96 */ \
    X(orderPlayer01D2,         0x01D2, "vv", "actor player")  /* row 97 */ \
    X(setting009C,             0x009C, "vi", "actor _")  /* row 98 */ \
    X(setPsychoDriving,        0x00A8, "v", "car")  /* row 99 */ \
    X(setNormalDriving,        0x00A9, "v", "car")  /* row 100 */ \
    X(setImmunities,           0x02AC, "viiiii", "car _ _ _ _ _")  /* row 101 */ \
    X(setting018C,             0x018C, "ifff", "")  /* row 102 */ \
    X(unused0054,              0x0054, "vfff", "")  /* row 103 */ \
    X(orderActor03F9,          0x03F9, "vvi", "actor other _")  /* row 104 */ \
    X(showNumberText,          0x01E4, "siii", "key number ms style")  /* row 105 */ \
    X(setActorHeading,         0x0173, "vf", "actor heading")  /* row 106 */ \
    X(command00BE,             0x00BE, "", "")  /* row 107 */ \
    X(placeMarker03BC,         0x03BC, "ffffv", "at radius &marker")  /* row 108 */ \
    X(boxSetting022B,          0x022B, "ffffff", "")  /* row 109 */ \
    X(boxSetting01E8,          0x01E8, "ffffff", "")  /* row 110 */ \
    X(zoneSetting015C,         0x015C, "siiiiiiiiiiii", "")  /* row 111 */ \
    X(zoneSetting0152,         0x0152, "siiiiiiiiiiii", "")  /* row 112 */ \
    X(zoneSetting04EC,         0x04EC, "siiiiiiiiiiii", "")  /* row 113 */ \
    X(zoneSetting0324,         0x0324, "sii", "")  /* row 114 */ \
    X(boxSetting022A,          0x022A, "ffffff", "")  /* row 115 */ \
    X(selectAreaInStage,       0x04BB, "i", "area")  /* row 116 */ \
    X(setting0395,             0x0395, "iffff", "")  /* row 117 */ \
    X(setting03AD,             0x03AD, "i", "")  /* row 118 */ \
    X(setPosition,             0x0055, "vfff", "player at")  /* row 119 */ \
    X(isInArea02B3,            0x02B3, "vfffffffi", "player at to width show")  /* row 120 */ \
    X(setting04F9,             0x04F9, "ii", "")  /* row 121 */ \
    X(setting04FA,             0x04FA, "i", "")  /* row 122 */ \
    X(command03C8,             0x03C8, "", "")  /* row 123 */ \
    X(createObject,            0x029B, "ifffv", "model at &object")  /* row 124 */ \
    X(setting030D,             0x030D, "i", "")  /* row 125 */ \
    X(setting030C,             0x030C, "i", "")  /* row 126 */ \
    X(objectSetting034D,       0x034D, "vffi", "object _ _ _")  /* row 127 */ \
    X(setObjectHeading,        0x0177, "vf", "object heading")  /* row 128 */ \
    X(objectSetting0566,       0x0566, "vi", "object _")  /* row 129 */ \
    X(loadNamedSet04ED,        0x04ED, "s", "")  /* row 130 */ \
    X(namedSet04EF,            0x04EF, "s", "")  /* row 131 */ \
    X(setting011A,             0x011A, "vi", "actor _")  /* row 132 */ \
    X(createCarGenerator,      0x014B, "ffffiiiiiiiiv", "at heading model _ _ _ _ _ _ _ &generator")  /* row 133 */ \
    X(setGeneratorMode,        0x014C, "vi", "generator _")  /* row 134 */ \
    X(areaSetting0363,         0x0363, "ffffii", "")  /* row 135 */ \
    X(areaSetting03B6,         0x03B6, "ffffii", "")  /* row 136 */ \
    X(objectSetting0392,       0x0392, "vi", "object _")  /* row 137 */ \
    X(setting0235,             0x0235, "ii", "")  /* row 138 */ \
    X(setting0236,             0x0236, "ii", "")  /* row 139 */ \
    X(getActorOffsetPosition,  0x00A0, "vfffvvv", "actor offset &pointX &pointY &pointZ")  /* row 140 */ \
    X(moveTo0211,              0x0211, "vff", "actor _ _")  /* row 141 */ \
    X(moveTo0239,              0x0239, "vff", "actor _ _")  /* row 142 */ \
    X(useModel052B,            0x052B, "vi", "actor _")  /* row 143 */

namespace lumaset {

enum class Cmd : std::uint8_t {
#define LUMASET_COMMAND_ID(name, opcode, format, args) name,
  LUMASET_COMMANDS(LUMASET_COMMAND_ID)
#undef LUMASET_COMMAND_ID
};

inline constexpr CommandDesc commandTable[] = {
#define LUMASET_COMMAND_ROW(name, opcode, format, args) {opcode, format},
    LUMASET_COMMANDS(LUMASET_COMMAND_ROW)
#undef LUMASET_COMMAND_ROW
};

inline constexpr std::string_view commandNames[] = {
#define LUMASET_COMMAND_NAME(name, opcode, format, args) #name,
    LUMASET_COMMANDS(LUMASET_COMMAND_NAME)
#undef LUMASET_COMMAND_NAME
};

inline constexpr std::string_view commandArgNames[] = {
#define LUMASET_COMMAND_ARGS(name, opcode, format, args) args,
    LUMASET_COMMANDS(LUMASET_COMMAND_ARGS)
#undef LUMASET_COMMAND_ARGS
};

inline constexpr std::size_t kCommandCount = 143;

constexpr const CommandDesc& command(Cmd id) { return commandTable[static_cast<std::size_t>(id)]; }
constexpr std::string_view commandName(Cmd id) { return commandNames[static_cast<std::size_t>(id)]; }

namespace arg_names {

// The names of a row, one at a time.
struct Words {
  std::string_view text;
  std::size_t at = 0;
  constexpr std::string_view next() {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    return text.substr(start, at - start);
  }
};

inline constexpr std::size_t kNoArg = kArgCount;
constexpr std::size_t argNamed(std::string_view word) {
  for (std::size_t i = 0; i < kArgCount; ++i)
    if (argTable[i].name == word) return i;
  return kNoArg;
}

// Where a parameter of a row stands, and whether the host writes it back.
struct Place {
  bool found = false;
  std::uint8_t position = 0;  // of the parameter's first letter in the format
  bool writtenBack = false;
};

// A row's names walked along its format: each name must cover letters of its own letter, "&" may
// mark only a variable, a name stands once, and the names end where the format ends.
struct Walk {
  bool fits = true;
  Place places[kArgCount] = {};
};
constexpr Walk walk(const CommandDesc& row, std::string_view names) {
  Walk result;
  if (names.empty()) return result;
  const std::string_view format(row.format);
  Words words{names};
  std::size_t letter = 0;
  for (std::string_view word = words.next(); !word.empty(); word = words.next()) {
    const bool written = word.front() == kWrittenBack;
    if (written) word.remove_prefix(1);
    if (word.size() == 1 && word.front() == kUnread && !written && letter < format.size()) {
      ++letter;
      continue;
    }
    const std::size_t id = argNamed(word);
    if (id == kNoArg || result.places[id].found || (written && argTable[id].letter != 'v')) return {false, {}};
    for (std::size_t k = 0; k < argTable[id].width; ++k)
      if (letter + k >= format.size() || format[letter + k] != argTable[id].letter) return {false, {}};
    result.places[id] = {true, static_cast<std::uint8_t>(letter), written};
    letter += argTable[id].width;
  }
  result.fits = letter == format.size();
  return result;
}

}  // namespace arg_names

// Where the parameter named arg stands in the command's format, if the command names it.
constexpr arg_names::Place argPlace(Cmd id, Arg name) {
  const auto i = static_cast<std::size_t>(id);
  return arg_names::walk(commandTable[i], commandArgNames[i]).places[static_cast<std::size_t>(name)];
}

namespace table_checks {

constexpr bool everyRow(bool (*test)(const CommandDesc&)) {
  for (const CommandDesc& row : commandTable)
    if (!test(row)) return false;
  return true;
}

static_assert(sizeof(commandTable) == kCommandCount * sizeof(CommandDesc), "143 rows of 16 bytes");
static_assert(std::size(commandNames) == kCommandCount);
static_assert(std::size(commandArgNames) == kCommandCount);

constexpr bool everyRowsNamesFit() {
  for (std::size_t i = 0; i < kCommandCount; ++i)
    if (!arg_names::walk(commandTable[i], commandArgNames[i]).fits) return false;
  return true;
}
static_assert(everyRowsNamesFit(),
              "a row names every parameter or none, each by a name of its letter and width, each name once, "
              "'&' on variables only");
static_assert(everyRow([](const CommandDesc& row) { return formatLetters(row) <= kMaxFormatLetters; }),
              "a format has at most 13 letters and its NUL");
static_assert(everyRow([](const CommandDesc& row) { return countOf(row, 'v') <= kMaxRowVariables; }),
              "no command carries more than four variables");
static_assert(everyRow([](const CommandDesc& row) { return encodedLength(row) <= kCommandBufferSize; }),
              "every command fits the command buffer");
static_assert(argPlace(Cmd::createCarGenerator, Arg::generator).position == 12 &&
                  argPlace(Cmd::createCarGenerator, Arg::generator).writtenBack &&
                  argPlace(Cmd::createActorWith01C8, Arg::actor).position == 4 &&
                  !argPlace(Cmd::setCarHeading, Arg::car).writtenBack && !argPlace(Cmd::wait, Arg::ms).found,
              "the worked places of named parameters");
static_assert(encodedLength(command(Cmd::zoneSetting015C)) == 70, "the longest encoding");
static_assert(encodedLength(command(Cmd::wait)) == 7 && encodedLength(command(Cmd::startThread)) == 8 &&
                  encodedLength(command(Cmd::showMessage)) == 20 && encodedLength(command(Cmd::setCarHeading)) == 10,
              "the worked encodings' lengths");

}  // namespace table_checks
}  // namespace lumaset
