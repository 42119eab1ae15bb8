#pragma once
// The one shape of every menu of the stage (the actor, car and player model menus and the
// time-of-day menu), which says the stage's lines for all of them. A menu shows its first item
// and says so; then each pass waits for a menu key: PAGE UP or PAGE DOWN steps it, after a zero
// wait, and it says what it shows now; BACKSPACE chooses what it shows and closes it, and it says
// what was chosen. There is no other way out.
//
// Adding a menu: a row of LUMASET_STAGE_MENUS (stage/stage_lines.h) and a type with
//   kMenu                 that row's Menu
//   kHoldsFrozenTime      whether its key waits hold frozen time (the time menu sets the clock
//                         itself)
//   void first()          show the first item
//   void step(Move)       the item after (Move::up) or before (Move::down), shown in place of the
//                         one shown
//   void choose()         what BACKSPACE does before the line is said
//   void after()          what follows that line
//   MenuValue shown(Move) what the line after that move says the menu shows
#include <cstdint>

#include "stage/stage_lines.h"
#include "stage/stage_ops.h"

namespace lumaset {

// What a menu shows, as its lines say it: a model's name, or else a number.
struct MenuValue {
  std::int32_t number = 0;
  const char* name = nullptr;
};

template <typename AMenu>
void sayShown(AMenu& menu, stage_lines::Move move) {
  const MenuValue value = menu.shown(move);
  if (value.name != nullptr) return stage_lines::sayMenu(AMenu::kMenu, move, value.name);
  stage_lines::sayMenu(AMenu::kMenu, move, value.number);
}

template <typename AMenu>
void runMenu(StageState& stage, AMenu& menu) {
  using stage_lines::Move;
  menu.first();
  sayShown(menu, Move::open);
  for (;;) {
    const MenuKey key = awaitMenuKey(stage, AMenu::kHoldsFrozenTime);
    if (key == MenuKey::back) break;
    zeroWait(stage);
    const Move move = key == MenuKey::pageUp ? Move::up : Move::down;
    menu.step(move);
    sayShown(menu, move);
  }
  menu.choose();
  sayShown(menu, Move::confirm);
  menu.after();
}

}  // namespace lumaset
