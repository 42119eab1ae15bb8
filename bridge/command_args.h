#pragma once
// What a command's parameters carry, by name: each row of the command table names its parameters
// from this list, and whoever reads a parameter (the substitute host's world, the readable trace)
// reads it by that name. The names are compile-time only: nothing here is stored in the DLL.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumaset {

// X(name, letter, width): a parameter carries width parameters of its letter, one after the other
// (a point is three floats).
#define LUMASET_ARGS(X) \
    X(model,     'i', 1)  /* a model number */ \
    X(type,      'i', 1)  /* an actor type */ \
    X(slot,      'i', 1)  /* a special-model slot */ \
    X(seat,      'i', 1) \
    X(style,     'i', 1)  /* how a marker or a text shows */ \
    X(ms,        'i', 1)  /* a time in milliseconds */ \
    X(direction, 'i', 1)  /* of a fade: 0 out, 1 in */ \
    X(hours,     'i', 1) \
    X(minutes,   'i', 1) \
    X(weather,   'i', 1) \
    X(area,      'i', 1) \
    X(on,        'i', 1)  /* 1 on, 0 off */ \
    X(free,      'i', 1)  /* 1 frees the player's controls, 0 locks them */ \
    X(level,     'i', 1) \
    X(number,    'i', 1)  /* the number a text shows, or a player's number */ \
    X(show,      'i', 1)  /* asks the host to show the box tested */ \
    X(at,        'f', 3)  /* a point in the world */ \
    X(to,        'f', 3)  /* the far corner of an area */ \
    X(halfSize,  'f', 3)  /* a box's half size on each axis */ \
    X(offset,    'f', 3)  /* from an entity, along its heading */ \
    X(heading,   'f', 1)  /* in degrees */ \
    X(radius,    'f', 1) \
    X(width,     'f', 1) \
    X(speed,     'f', 1) \
    X(name,      's', 1)  /* a model name */ \
    X(key,       's', 1)  /* a text key */ \
    X(actor,     'v', 1) \
    X(other,     'v', 1)  /* a second actor */ \
    X(car,       'v', 1) \
    X(player,    'v', 1) \
    X(marker,    'v', 1) \
    X(object,    'v', 1)  /* a world object */ \
    X(generator, 'v', 1)  /* a car generator */ \
    X(value,     'v', 1)  /* an integer the host answers with */ \
    X(pointX,    'v', 1)  /* the coordinates of a point the host answers with */ \
    X(pointY,    'v', 1) \
    X(pointZ,    'v', 1)

enum class Arg : std::uint8_t {
#define LUMASET_ARG_ID(name, letter, width) name,
  LUMASET_ARGS(LUMASET_ARG_ID)
#undef LUMASET_ARG_ID
};

struct ArgDesc {
  std::string_view name;
  char letter;
  std::size_t width;
};

inline constexpr ArgDesc argTable[] = {
#define LUMASET_ARG_ROW(name, letter, width) {#name, letter, width},
    LUMASET_ARGS(LUMASET_ARG_ROW)
#undef LUMASET_ARG_ROW
};

inline constexpr std::size_t kArgCount = std::size(argTable);

constexpr const ArgDesc& arg(Arg id) { return argTable[static_cast<std::size_t>(id)]; }

// In a row's names, "_" stands for a parameter nothing reads, and a name written "&name" for a
// variable the host writes back. A row names all its parameters or none ("").
inline constexpr char kUnread = '_';
inline constexpr char kWrittenBack = '&';

}  // namespace lumaset
