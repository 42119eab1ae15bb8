#pragma once
// The keys the stage reads outside its chord tables, each said once: the keys every menu reads,
// and the mini-tutorial's skip key. The stage, the stage's lines and the scene language take
// them from here.
#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace lumaset {

// Two keys held together, the first read first. Chord{} stands for no chord at all.
struct Chord {
  Key first;
  Key second;
};

// The keys every menu reads (the model menus and the time-of-day menu), in the order a menu pass
// reads them: PAGE UP wins over PAGE DOWN, and both over BACKSPACE.
enum class MenuKey : std::uint8_t { pageUp, pageDown, back };
inline constexpr Key menuKeys[] = {Key::pageUp, Key::pageDown, Key::back};  // by MenuKey
constexpr Key keyOf(MenuKey key) { return menuKeys[static_cast<std::size_t>(key)]; }

// Held at one of the mini-tutorial's five skip tests, it skips the rest of the tutorial.
inline constexpr Key kTutorialSkipKey = Key::space;

}  // namespace lumaset
