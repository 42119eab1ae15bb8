#pragma once
// The four car model menus: which slot each fills, which list it walks (the list's counter is
// shared by both slots), the list's lowest and highest model ids for that menu and the text that
// confirms the car. List A ends at 179 for car 1 but at 175 for car 2; ids 180 to 184 are in no
// list.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/custom_texts.h"
#include "stage/stage_state.h"

namespace lumaset {

struct CarMenu {
  std::size_t slot;  // 1 or 2
  CarList list;
  std::int32_t lowest;
  std::int32_t highest;
  TextKey confirmation;
};

inline constexpr CarMenu carMenus[] = {
    /* 0: INSERT+5 */ {1, CarList::a, 130, 179, "!CR1CRE"},
    /* 1: INSERT+6 */ {1, CarList::b, 185, 230, "!CR1CRE"},
    /* 2: INSERT+7 */ {2, CarList::a, 130, 175, "!CR2CRE"},
    /* 3: INSERT+8 */ {2, CarList::b, 185, 230, "!CR2CRE"},
};
static_assert(std::size(carMenus) == 4);

}  // namespace lumaset
