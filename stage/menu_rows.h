#pragma once
// Which rows of the main loop's pass open a menu, and which menu: the take player finds the ring
// of an open menu by the chord that opened it (scenes/menu_rings.h). Data the programs that play
// takes can read without the stage's code; a test holds it to the rows' handlers, since the
// sanitizers' builds cannot compare functions' addresses at compile time.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "stage/main_loop_table.h"

namespace lumaset {

enum class MenuOpened : std::uint8_t { time, actor, car, player };

struct MenuRow {
  std::size_t row;  // in passTests
  MenuOpened menu;  // a car menu's row in carMenus is the row's argument
};

inline constexpr MenuRow menuRows[] = {
    {0, MenuOpened::time},  {4, MenuOpened::actor},  {6, MenuOpened::actor}, {8, MenuOpened::actor},
    {10, MenuOpened::actor}, {12, MenuOpened::car},  {14, MenuOpened::car},  {16, MenuOpened::car},
    {18, MenuOpened::car},   {20, MenuOpened::player},
};
static_assert(std::size(menuRows) == 1 + 4 + 4 + 1, "the time menu, four groups, four car menus, the player menu");

namespace menu_row_checks {
constexpr bool rowsAreThePass() {
  for (const MenuRow& m : menuRows)
    if (m.row >= std::size(passTests)) return false;
  return true;
}
static_assert(rowsAreThePass());
}  // namespace menu_row_checks

}  // namespace lumaset
