#pragma once
// Truth values as the scripts hold them: a byte, of which only the low byte of whatever the
// caller passed survives. The host wants the integers 0 and 1, never the byte itself.
#include <cstdint>

namespace lumaset {

using Flag = std::uint8_t;

constexpr std::int32_t truth(Flag flag) { return flag != 0 ? 1 : 0; }

}  // namespace lumaset
