// The menus' rings, built from the stage's tables; which chord opens which menu is read off the
// main loop's rows (stage/menu_rows.h), so no chord is spelled here.
#include "scenes/menu_rings.h"

#include "scenes/scene.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "stage/actor_menu.h"
#include "stage/car_menu_table.h"
#include "stage/dummy_and_player.h"
#include "stage/global_chords.h"
#include "stage/main_loop_table.h"
#include "stage/menu_rows.h"
#include "stage/model_names_table.h"

namespace scenes {
namespace {

using lumaset::stage_lines::Menu;

// Which ring a main-loop row's chord opens: the time menu, the actor menu (each group's, in
// turn), a car menu by its row in carMenus, the player menu.
enum class RingId : std::uint8_t { time, actor, car0, car1, car2, car3, player };
constexpr std::size_t kRings = 7;

struct MenuChord {
  int first, second;
  RingId ring;
};

// Time, actor and player rows name their ring directly. A car row is told apart by its pass test's
// argument, an index into carMenus: argument 2 is added to car0 (2) and gives 4, which is car2.
// The argument must lie in 0 to 3, as 4 would already mean the player ring.
constexpr RingId ringOfRow(const lumaset::MenuRow& row) {
  switch (row.menu) {
    case lumaset::MenuOpened::time: return RingId::time;
    case lumaset::MenuOpened::actor: return RingId::actor;
    case lumaset::MenuOpened::player: return RingId::player;
    case lumaset::MenuOpened::car: break;
  }
  const auto carMenu = static_cast<std::size_t>(lumaset::passTests[row.row].argument);
  return static_cast<RingId>(static_cast<std::size_t>(RingId::car0) + carMenu);
}

// Filled at compile time with one entry for each of menuRows, so a changed chord in the stage's
// rows needs no edit here.
constexpr auto kMenuChords = [] {
  std::array<MenuChord, std::size(lumaset::menuRows)> chords{};
  for (std::size_t i = 0; i < chords.size(); ++i) {
    const lumaset::Chord& chord = lumaset::passTests[lumaset::menuRows[i].row].chord;
    chords[i] = {lumaset::virtualKey(chord.first), lumaset::virtualKey(chord.second), ringOfRow(lumaset::menuRows[i])};
  }
  return chords;
}();
// Three rings belong to no car menu (time, actor, player), which leaves 7 - 3 = 4. A fifth car
// menu stops the build here until RingId, kRings and rings() have room for it.
static_assert(std::size(lumaset::carMenus) == kRings - 3);

std::vector<std::string> numbers(std::int32_t from, std::int32_t to) {
  std::vector<std::string> values;
  for (std::int32_t n = from; n <= to; ++n) values.push_back(std::to_string(n));
  return values;
}

// The named models by position; position 31 as the first of the names it may show.
std::vector<std::string> namedModels() {
  // Positions count from 1 and indices from 0, so position 31 sits at index 30 of this list.
  std::vector<std::string> names;
  for (std::int32_t position = 1; position <= lumaset::kSpecialModelCount; ++position)
    names.emplace_back(lumaset::specialModelName(position, lumaset::kPlayerMenuPreview31));
  return names;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Every name position 31 may show: each actor slot's, and the player menu's two.
bool isVariantName(std::string_view name) {
  if (name == lumaset::kPlayerMenuPreview31 || name == lumaset::kPlayerMenuApplied31) return true;
  return std::any_of(std::begin(lumaset::actorSlotValues), std::end(lumaset::actorSlotValues),
                     [&](const lumaset::ActorSlotValues& slot) { return name == slot.variant; });
}

// The values stand in stepping order: the ids below the gap, those above it, then the named
// models. stepsUp counts by these positions, so another order would give wrong step counts.
MenuRing actorRing() {
  std::vector<std::string> values = numbers(lumaset::kFirstOrdinaryId, lumaset::kLastBeforeGap);
  for (std::string& id : numbers(lumaset::kFirstAfterGap, lumaset::kLastOrdinaryId)) values.push_back(std::move(id));
  for (std::string& name : namedModels()) values.push_back(std::move(name));
  return {Menu::actor,
          std::move(values),
          concat({"the models ", std::to_string(lumaset::kFirstOrdinaryId), " to ", std::to_string(lumaset::kLastBeforeGap),
                  ", ", std::to_string(lumaset::kFirstAfterGap), " to ", std::to_string(lumaset::kLastOrdinaryId), " and the ",
                  std::to_string(lumaset::kSpecialModelCount), " named models"})};
}

MenuRing carRing(const lumaset::CarMenu& menu) {
  return {Menu::car, numbers(menu.lowest, menu.highest),
          concat({"the models ", std::to_string(menu.lowest), " to ", std::to_string(menu.highest)})};
}

// Built on the first call and kept to the end of the program, so the pointers from ringOpenedBy
// and ringOf stay valid. The entries must follow the order of RingId, because ring() uses its
// value as the index.
const std::array<MenuRing, kRings>& rings() {
  static const std::array<MenuRing, kRings> all = {
      MenuRing{Menu::time, numbers(0, lumaset::kHours - 1), concat({"the hours 0 to ", std::to_string(lumaset::kHours - 1)})},
      actorRing(),
      carRing(lumaset::carMenus[0]),
      carRing(lumaset::carMenus[1]),
      carRing(lumaset::carMenus[2]),
      carRing(lumaset::carMenus[3]),
      MenuRing{Menu::player, namedModels(), concat({"the ", std::to_string(lumaset::kSpecialModelCount), " named models"})},
  };
  return all;
}

const MenuRing& ring(RingId id) { return rings()[static_cast<std::size_t>(id)]; }

}  // namespace

// The value goes through lineValue first, so "bga" finds "BGA" and "07" finds "7".
std::optional<std::size_t> MenuRing::find(std::string_view value) const {
  const std::string wanted = lineValue(value);
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (values_[i] == wanted) return i;
  const bool named = menu_ == Menu::actor || menu_ == Menu::player;
  // A variant name that isn't listed itself stands for position 31, which is listed under
  // kPlayerMenuPreview31, so the search runs again for that name. The ring must hold it, or this
  // branch would be taken again without end.
  if (named && isVariantName(wanted)) return find(lumaset::kPlayerMenuPreview31);
  return std::nullopt;
}

const MenuRing* ringOpenedBy(int first, int second) {
  for (const MenuChord& chord : kMenuChords)
    if ((chord.first == first && chord.second == second) || (chord.first == second && chord.second == first))
      return &ring(chord.ring);
  return nullptr;
}

// Only the car menu needs the opener, since four rings share that menu; for the others it is
// ignored. A chord that opens no car menu gives nullptr.
const MenuRing* ringOf(Menu menu, int openerFirst, int openerSecond) {
  switch (menu) {
    case Menu::time: return &ring(RingId::time);
    case Menu::actor: return &ring(RingId::actor);
    case Menu::player: return &ring(RingId::player);
    case Menu::car: {
      const MenuRing* opened = ringOpenedBy(openerFirst, openerSecond);
      return opened != nullptr && opened->menu() == Menu::car ? opened : nullptr;
    }
  }
  return nullptr;
}

// Goes through find, so the variant names of position 31 count as shown too.
bool anyMenuShows(std::string_view value) {
  return std::any_of(rings().begin(), rings().end(), [&](const MenuRing& r) { return r.find(value).has_value(); });
}

std::size_t longestRing() {
  std::size_t most = 0;
  for (const MenuRing& r : rings()) most = std::max(most, r.size());
  return most;
}

// Digits that fill the whole text and fit in 32 bits are rewritten as a number: "007" becomes "7".
// Anything else goes through upperCase: "12a" becomes "12A", while "+7" or a number too large
// comes back unchanged.
std::string lineValue(std::string_view value) {
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (!value.empty() && error == std::errc() && end == value.data() + value.size()) return std::to_string(number);
  return upperCase(value);
}

}  // namespace scenes
