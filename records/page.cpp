/*
 * Collects what a run shows over time and writes it out as one HTML page with its data embedded as
 * JSON. Trace entries arrive through take, key changes through keys, and the state of the world
 * through sample. What the stage's lines say about chords and menus is kept between calls, and the
 * next sample turns it into lane changes. Lanes and tracks hold only change points, each valid
 * until the next one, so calls have to come in time order. The write method comes last, since it
 * turns everything gathered so far into the page's data.
 */
#include "records/page.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/custom_texts.h"
#include "records/layout.h"
#include "records/page_assets.h"  // generated
#include "scenes/stage_line_reader.h"
#include "stage/global_chords.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;
using lumaset::Key;

// The lanes, in the page's order, with their titles; the words each shows are said in page.js.
struct LaneRow {
  const char* lane;
  const char* title;
};
// The constructor and write both walk this table, so its order is the order of the lanes on the
// page, and each lane name is also the key its changes are stored under.
constexpr LaneRow kLanes[] = {
    {"keys", "keys held"}, {"chords", "chords acted"}, {"menus", "menu"},   {"texts", "texts on screen"},
    {"fades", "fade"},     {"clock", "clock"},         {"weather", "weather"}, {"takes", "take steps"},
};
constexpr const char* kNone = "none";

std::string joinedKeys(const std::vector<int>& keys) {
  std::string out;
  for (int key : keys) out = concat({out, out.empty() ? "" : "+", keyName(key)});
  return out.empty() ? kNone : out;
}

// "sunny", "extra sunny": the emphasised word of the stage's own status text for each weather.
std::string weatherName(std::int32_t weather) {
  // The number indexes a table below, so a value outside it is shown as the bare number, such as
  // "weather 99".
  if (weather < 0 || weather >= static_cast<std::int32_t>(std::size(lumaset::weatherTexts)))
    return concat({"weather ", std::to_string(weather)});
  const char* key = lumaset::weatherTexts[static_cast<std::size_t>(weather)].key;
  std::string text = toUtf8(lumaset::customTexts[lumaset::custom_text_keys::rowFor(key)].text);
  const std::size_t from = text.find("~b~"), to = text.find("~h~");
  // The word sits between the first "~b~" and the first "~h~"; the 3 skips the opening mark
  // itself. If either mark is absent, or they come in the other order, the whole text is kept.
  if (from != std::string::npos && to != std::string::npos && to > from) text = text.substr(from + 3, to - from - 3);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

// Pads to two characters for the clock: 7 becomes "07", 12 stays as it is.
std::string twoDigits(std::int32_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? concat({"0", text}) : text;
}

std::string textsShown(const substitute::WorldModel& world) {
  std::string out;
  for (const ShownText& text : world.textsOnScreen())
    out += concat({out.empty() ? "" : " | ", text.style, ": ", renderText(text.text, text.number)});
  return out.empty() ? kNone : out;
}

std::string fadeShown(const substitute::WorldModel& world) {
  // Fading is asked first, so a fade under way is never shown as "black" or "clear".
  if (world.isFading()) return "fading";
  return world.screenFaded() ? "black" : "clear";
}

namespace lines = lumaset::stage_lines;

// "model 3", "hour 2", or a named model's name: what a menu shows, as its line gives it.
std::string menuShows(lines::Menu menu, const std::string& value) {
  if (menu == lines::Menu::time) return concat({"hour ", value});
  // The test for empty is needed because all_of is true for an empty range, which would turn ""
  // into "model ". So "131" gives "model 131", while a name or an empty value passes through
  // unchanged.
  const bool number = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? concat({"model ", value}) : value;
}

// The keys the stage acted on, as its line names them; none for a door or a menu that opens.
std::vector<int> keysOf(const scenes::StageLine& line) {
  switch (line.deed) {
    case lines::Deed::chord:
    case lines::Deed::section: return {line.first, line.second};
    case lines::Deed::menu:
      if (line.move == lines::Move::open) return {};
      // The move's enum value is the index here, so moveKeys has to stay in the order of
      // lines::Move.
      return {lumaset::virtualKey(lines::moveKeys[static_cast<std::size_t>(line.move)])};
    case lines::Deed::tutorial: return {lumaset::virtualKey(Key::space)};
    case lines::Deed::door:
    case lines::Deed::stage: return {};
  }
  return {};
}

// What JSON text may not hold inside a script element: "</" would end it.
std::string scriptSafe(std::string json) {
  // JSON reads "\/" as a plain "/", so "</b>" goes out as "<\/b>" and parses back to the same
  // text. The search goes on 3 characters later, just past what was put in.
  for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3)) json.replace(at, 2, "<\\/");
  return json;
}

Json layoutJson() {
  Json candidates = Json::array();
  // A candidate goes out as a bare triple, so whatever reads it depends on the order dx, dy,
  // anchoredAtEnd.
  for (const LabelCandidate& c : kLabelCandidates) candidates.push_back(Json::array({c.dx, c.dy, c.anchoredAtEnd}));
  return Json{{"fontPx", kLabelFontPx}, {"charPx", kLabelCharPx}, {"linePx", kLabelLinePx},
              {"markHalfPx", kMarkHalfPx}, {"rings", kLabelRings}, {"candidates", candidates}};
}

}  // namespace

// Where one entity stood, and whether it was in the world, at each time that changed; and the
// stage's names for it.
struct PageRecorder::Track {
  std::string kind;
  std::int32_t handle = 0;
  // Both flags only ever turn from false to true; write hands them to setsFrame to decide whether
  // this entity's places count towards the map's frame.
  bool everNamed = false, moved = false;
  struct At {
    std::uint32_t timeMs;
    substitute::Vec3 at;
    bool present;
  };
  std::vector<At> points;
  // Each name with the time from which it holds; neighbouring names differ.
  std::vector<std::pair<std::uint32_t, std::string>> names;
};

// Keeps neighbouring values different and at most one change for each time. After (0, "none") and
// (500, "A"), setting "none" at 500 first overwrites "A"; that would repeat the value before it,
// so the entry is dropped and only (0, "none") is left.
void PageRecorder::Lane::set(std::uint32_t timeMs, const std::string& value) {
  if (!changes.empty() && changes.back().second == value) return;
  if (!changes.empty() && changes.back().first == timeMs) {
    changes.back().second = value;
    if (changes.size() > 1 && changes[changes.size() - 2].second == value) changes.pop_back();
    return;
  }
  changes.emplace_back(timeMs, value);
}

PageRecorder::PageRecorder(MapLabeller labeller, std::string title) : labeller_(std::move(labeller)), title_(std::move(title)) {
  // Every lane starts with a value at time 0, so write finds an entry for each of them. A first
  // sample at time 0 replaces this value instead of adding a second change.
  for (const LaneRow& row : kLanes) lanes_[row.lane].set(0, kNone);
}

// Defined here because destroying the owned tracks needs the full Track type, which the header
// only declares.
PageRecorder::~PageRecorder() = default;

void PageRecorder::take(const TraceEntry& entry) {
  if (entry.kind == TraceEntry::Kind::key) return;
  if (entry.kind == TraceEntry::Kind::said) {
    if (const std::optional<scenes::StageLine> said = scenes::readStageLine(entry.what)) stageSaid(entry, *said);
  }
  // A menu whose thread ends closes with it.
  if (entry.kind == TraceEntry::Kind::event && entry.source == "host" && entry.thread != 0 && entry.thread == menuThread_)
    menu_.clear();
  const std::uint32_t text = line(entry);
  // These two lists run in parallel: entry i has its time in one and the index of its words in the
  // other, so they must grow together.
  lineTimes_.push_back(entry.timeMs);
  lineTextOf_.push_back(text);
}

// Stores each distinct text once and returns its index. The size of lineTexts_ before the
// insertion is the place a new text will take; a known text gives back its earlier index and adds
// nothing.
std::uint32_t PageRecorder::line(const TraceEntry& entry) {
  std::string text = timelineText(entry);
  const auto [found, added] = lineIndex_.try_emplace(std::move(text), static_cast<std::uint32_t>(lineTexts_.size()));
  if (added) lineTexts_.push_back(found->first);
  return found->second;
}

// What the stage says it did: the chord it acted on, the menu it opened, stepped or closed.
void PageRecorder::stageSaid(const TraceEntry& entry, const scenes::StageLine& said) {
  if (const std::vector<int> keys = keysOf(said); !keys.empty()) {
    lanes_["chords"].set(entry.timeMs, joinedKeys(keys));
    chordShown_ = true;
    // A chord that acts again pushes the end further out: acted at 2000 and again at 2600, it
    // stays shown until 3600.
    chordShownUntil_ = entry.timeMs + kChordShownMs;
  }
  if (said.deed != lines::Deed::menu) return;
  menuThread_ = entry.thread;
  // Only the state changes here; the menus lane picks it up at the next sample, so a menu opened
  // and confirmed between two samples leaves no change there. A confirm empties the text, which
  // sample shows as "none".
  menu_ = said.move == lines::Move::confirm
              ? std::string()
              : concat({lines::nameOf(said.menu), " menu: ", menuShows(said.menu, said.value)});
}

void PageRecorder::keys(std::uint32_t timeMs, bool down, const std::vector<int>& keys) {
  for (int key : keys) {
    const auto at = std::find(held_.begin(), held_.end(), key);
    // A key already held is not added again, so one release is enough to remove it; a release of a
    // key that is not held does nothing.
    if (down && at == held_.end()) held_.push_back(key);
    if (!down && at != held_.end()) held_.erase(at);
  }
  lanes_["keys"].set(timeMs, joinedKeys(held_));
}

void PageRecorder::sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present,
                                substitute::Vec3 at, const std::string& name, std::uint32_t now) {
  // A reference to the map's slot, so the assignment below also fills the map. The slot of a new
  // id starts as null.
  Track*& track = tracks_[id];
  if (track == nullptr) {
    tracksOwned_.push_back(std::make_unique<Track>());
    track = tracksOwned_.back().get();
    track->kind = kind;
    track->handle = handle;
  }
  // An empty name means no name was given this time; the last known one stays in force.
  if (!name.empty() && (track->names.empty() || track->names.back().second != name)) track->names.emplace_back(now, name);
  track->everNamed = track->everNamed || !name.empty();
  if (!track->points.empty()) {
    const Track::At& last = track->points.back();
    if (last.present == present && last.at.x == at.x && last.at.y == at.y && last.at.z == at.z) return;
    // Only a change of place between two present points counts as movement. Vanishing, or coming
    // back somewhere else, does not.
    if (present && last.present) track->moved = true;
    // A later look at the same time replaces the earlier point, as when an event is applied right
    // after a frame. The reference last is invalid from here on.
    if (last.timeMs == now) track->points.pop_back();
  }
  track->points.push_back({now, at, present});
}

void PageRecorder::sample(const SubstituteHost& host) {
  const substitute::WorldModel& world = host.world();
  const std::uint32_t now = host.now();
  // What stood here and is gone no longer appears in the world's lists: it is marked absent.
  std::set<std::string> seen;
  const substitute::PlayerState& player = world.player();
  // The player is sampled even without a handle, as absent, and is always marked as seen, so the
  // loop over vanished entities leaves it alone.
  sampleEntity(std::string(kPlayerId), "player", player.handle, player.handle != 0, player.position, kPlayerName, now);
  seen.insert(std::string(kPlayerId));
  auto entities = [&](const std::vector<EntityState>& states, const char* kind, Path::Kind pathKind) {
    for (const EntityState& state : states) {
      const std::string id = entityId(kind, state.handle);
      // Without a labeller the name stays empty, and entities count as never named.
      const std::string name = labeller_ ? labeller_(Path{pathKind, state.handle, state.model, {}, true}) : std::string();
      sampleEntity(id, kind, state.handle, true, state.position, name, now);
      seen.insert(id);
    }
  };
  entities(world.actors(), "actor", Path::Kind::actor);
  entities(world.cars(), "car", Path::Kind::car);
  for (const MarkerState& marker : world.markers()) {
    const std::string id = entityId("marker", marker.handle);
    sampleEntity(id, "marker", marker.handle, true, marker.position, "", now);
    seen.insert(id);
  }
  // Each vanished entity gets one absent point at its last place; after that it is no longer
  // present and is skipped. The ids looked up are already in the map, so nothing is inserted
  // during the loop, and the position is passed by value, so changing the points cannot disturb
  // it.
  for (auto& [id, track] : tracks_)
    if (seen.count(id) == 0 && track->points.back().present)
      sampleEntity(id, track->kind.c_str(), track->handle, false, track->points.back().at, "", now);

  if (chordShown_ && now >= chordShownUntil_) {
    // The lane ends at the time the chord ran out, not at this sample: a chord due to end at 3000
    // and first checked at 3016 still ends at 3000.
    lanes_["chords"].set(chordShownUntil_, kNone);
    chordShown_ = false;
  }
  lanes_["menus"].set(now, menu_.empty() ? kNone : menu_);
  lanes_["texts"].set(now, textsShown(world));
  lanes_["fades"].set(now, fadeShown(world));
  lanes_["clock"].set(now, concat({twoDigits(world.clockHours()), ":", twoDigits(world.clockMinutes())}));
  lanes_["weather"].set(now, weatherName(world.weather()));
}

void PageRecorder::write(const SubstituteHost& host, std::ostream& out) const {
  const substitute::WorldModel& world = host.world();
  FrameBuilder frame;
  Json entities = Json::array(), markers = Json::array();
  for (const auto& [id, track] : tracks_) {
    Json points = Json::array();
    // Coordinates go out as text from stateNumber, which keeps the float's short form; widened to
    // a double, 2.47 would carry a long tail of digits. Presence is written as 1 or 0.
    for (const Track::At& at : track->points)
      points.push_back(Json::array({at.timeMs, stateNumber(at.at.x), stateNumber(at.at.y), stateNumber(at.at.z), at.present ? 1 : 0}));
    if (track->kind == "marker") {
      markers.push_back(Json{{"id", id}, {"track", points}});
      for (const Track::At& at : track->points) frame.take(at.at);
      continue;
    }
    const Path::Kind kind = track->kind == "player" ? Path::Kind::player : track->kind == "car" ? Path::Kind::car : Path::Kind::actor;
    // This only affects how much the map shows: an entity that does not set the frame is still
    // written below with its whole track.
    if (setsFrame(kind, track->everNamed, track->moved))
      for (const Track::At& at : track->points)
        if (at.present) frame.take(at.at);
    Json names = Json::array();
    for (const auto& [timeMs, name] : track->names) names.push_back(Json::array({timeMs, name}));
    entities.push_back(Json{{"id", id}, {"kind", track->kind}, {"handle", track->handle}, {"names", names}, {"track", points}});
  }
  Json spots = Json::array();
  for (const DoorSpot& spot : doorSpots())
    spots.push_back(Json{{"label", spot.label}, {"door", spot.door}, {"words", spot.words}, {"x", spot.centre.x},
                         {"y", spot.centre.y}, {"hw", spot.halfSize.x}, {"hh", spot.halfSize.y}});
  for (const TestedSpot& spot : world.testedSpots()) {
    // Door spots were added above with their labels, so a tested spot that is one of them would
    // appear twice. The remaining ones also widen the frame, which door spots by themselves do
    // not.
    if (isDoorSpot(spot.centre)) continue;
    frame.take(spot.centre);
    spots.push_back(Json{{"label", ""}, {"door", 0}, {"words", pointWords(spot.centre)}, {"x", spot.centre.x}, {"y", spot.centre.y}, {"hw", spot.halfSize.x},
                         {"hh", spot.halfSize.y}});
  }
  Json lanes = Json::array();
  for (const LaneRow& row : kLanes) {
    Json changes = Json::array();
    for (const auto& [timeMs, value] : lanes_.at(row.lane).changes) changes.push_back(Json::array({timeMs, value}));
    lanes.push_back(Json{{"lane", row.lane}, {"title", row.title}, {"changes", changes}});
  }
  // Times as steps from the line before: most are 0 or a frame.
  Json steps = Json::array();
  std::uint32_t before = 0;
  for (std::uint32_t timeMs : lineTimes_) {
    // Times 0, 16, 16, 48 become steps 0, 16, 0, 32, and a running sum restores them. The
    // subtraction is unsigned, so a time earlier than the one before would wrap to a huge step.
    steps.push_back(timeMs - before);
    before = timeMs;
  }
  // Taken only after the tracks and tested spots have been added, since the extent is worked out
  // from what the frame has been given.
  const Extent e = frame.frame(false);
  const Json data{{"title", title_},
                  {"endMs", host.now()},
                  {"frameMs", host.options().frameMs},
                  {"frame", Json::array({e.minX, e.minY, e.maxX, e.maxY})},
                  {"layout", layoutJson()},
                  {"entities", entities},
                  {"markers", markers},
                  {"spots", spots},
                  {"lanes", lanes},
                  {"lines", Json{{"texts", lineTexts_}, {"steps", steps}, {"text", lineTextOf_}}}};
  // The policy blocks all loading except inline script, inline style and data: images, so style,
  // script and data must be embedded here. The empty data: icon keeps a browser from requesting
  // one. The JSON is dumped on one line, with invalid UTF-8 replaced, where the default handler
  // would throw halfway through the page.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
         "style-src 'unsafe-inline'; img-src data:\">\n"
      << "<link rel=\"icon\" href=\"data:,\">\n<title>Lumaset: " << escapedMarkup(title_) << "</title>\n<style>\n"
      << kPageStyle << "</style>\n</head>\n<body>\n<script type=\"application/json\" id=\"lumaset-data\">"
      << scriptSafe(data.dump(-1, ' ', false, Json::error_handler_t::replace)) << "</script>\n<script>\n"
      << kPageScript << "</script>\n</body>\n</html>\n";
}

}  // namespace records
