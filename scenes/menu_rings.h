#pragma once
// The values each of the stage's menus steps through, taken from the stage's own tables: the take
// player finds with them the shortest way from what an open menu shows to what a step means,
// and the take language refuses a value no menu it opens would show.
//
// A ring is in the order PAGE UP steps it; PAGE DOWN goes back, and both come round at the ends.
// Values are as the stage's lines say them: an hour ("0" to "23"), a host model id ("130"), or a
// model's name ("BGA"). The named models' position 31 holds a name of each actor slot's own (and
// of the player menu's preview and dress): any of those names stands for that position.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stage/stage_lines.h"

namespace scenes {

class MenuRing {
 public:
  MenuRing(lumaset::stage_lines::Menu menu, std::vector<std::string> values, std::string shown)
      : menu_(menu), values_(std::move(values)), shown_(std::move(shown)) {}

  lumaset::stage_lines::Menu menu() const { return menu_; }
  std::size_t size() const { return values_.size(); }
  // The value's position, letters compared without regard to case; nothing when the ring never
  // shows it.
  std::optional<std::size_t> find(std::string_view value) const;
  // How many PAGE UP steps lead from one position to the other (PAGE DOWN takes size() minus
  // that many).
  std::size_t stepsUp(std::size_t from, std::size_t to) const { return (to + size() - from) % size(); }
  // What the ring shows, in words for a message: "the hours 0 to 23".
  const std::string& shown() const { return shown_; }

 private:
  lumaset::stage_lines::Menu menu_;
  std::vector<std::string> values_;
  std::string shown_;
};

// The ring of the menu a chord opens (its two keys' virtual-key codes, in either order), or
// nullptr for a chord that opens none.
const MenuRing* ringOpenedBy(int first, int second);
// The ring of an open menu, from its name and the chord that opened it (which of the car menus
// it is); nullptr when the chord does not tell.
const MenuRing* ringOf(lumaset::stage_lines::Menu menu, int openerFirst, int openerSecond);
// Whether any menu shows the value.
bool anyMenuShows(std::string_view value);
// The length of the longest ring.
std::size_t longestRing();

// A value as the stage's lines say it: a number without leading zeros or sign, a name in upper
// case.
std::string lineValue(std::string_view value);

}  // namespace scenes
