#include "records/page.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/command_table.h"
#include "bridge/custom_texts.h"
#include "records/layout.h"
#include "records/page_assets.h"  // generated
#include "stage/global_chords.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;
using lumaset::Key;

// clang-format off
constexpr MenuChord kMenuChords[] = {
    {Key::insert, Key::digit0, "time"},
    {Key::insert, Key::digit1, "actor"}, {Key::insert, Key::digit2, "actor"},
    {Key::insert, Key::digit3, "actor"}, {Key::insert, Key::digit4, "actor"},
    {Key::insert, Key::digit5, "car"},   {Key::insert, Key::digit6, "car"},
    {Key::insert, Key::digit7, "car"},   {Key::insert, Key::digit8, "car"},
    {Key::insert, Key::s,      "player"},
};
// clang-format on

// The lanes, in the page's order, with their titles; the words each shows are said in page.js.
struct LaneRow {
  const char* lane;
  const char* title;
};
constexpr LaneRow kLanes[] = {
    {"keys", "keys held"}, {"chords", "chords acted"}, {"menus", "menu"},   {"texts", "texts on screen"},
    {"fades", "fade"},     {"clock", "clock"},         {"weather", "weather"}, {"takes", "take steps"},
};
constexpr const char* kNone = "none";

bool isMenuKey(int virtualKey) {
  return virtualKey == lumaset::virtualKey(Key::pageUp) || virtualKey == lumaset::virtualKey(Key::pageDown) ||
         virtualKey == lumaset::virtualKey(Key::back);
}

std::string joinedKeys(const std::vector<int>& keys) {
  std::string out;
  for (int key : keys) out = concat({out, out.empty() ? "" : "+", keyName(key)});
  return out.empty() ? kNone : out;
}

// "sunny", "extra sunny": the emphasised word of the stage's own status text for each weather.
std::string weatherName(std::int32_t weather) {
  if (weather < 0 || weather >= static_cast<std::int32_t>(std::size(lumaset::weatherTexts)))
    return concat({"weather ", std::to_string(weather)});
  const char* key = lumaset::weatherTexts[static_cast<std::size_t>(weather)].key;
  std::string text = toUtf8(lumaset::customTexts[lumaset::custom_text_keys::rowFor(key)].text);
  const std::size_t from = text.find("~b~"), to = text.find("~h~");
  if (from != std::string::npos && to != std::string::npos && to > from) text = text.substr(from + 3, to - from - 3);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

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
  if (world.isFading()) return "fading";
  return world.screenFaded() ? "black" : "clear";
}

// What a menu shows, from the command's own parameters: the model a preview was created with,
// or the hour the time menu set.
struct Shown {
  std::optional<std::int32_t> model, hour;
};
Shown shownBy(const TraceEntry& entry) {
  DecodedCommand decoded;
  std::string error;
  if (!decodeCommand(entry.bytes.data(), entry.bytes.size(), decoded, error)) return {};
  using lumaset::Arg;
  using lumaset::Cmd;
  constexpr auto actorModel = lumaset::argPlace(Cmd::createActor, Arg::model);
  constexpr auto carModel = lumaset::argPlace(Cmd::createCar, Arg::model);
  constexpr auto hours = lumaset::argPlace(Cmd::setClock, Arg::hours);
  static_assert(actorModel.found && carModel.found && hours.found);
  if (decoded.info->id == Cmd::createActor) return {decoded[actorModel.position].integer, {}};
  if (decoded.info->id == Cmd::createCar) return {decoded[carModel.position].integer, {}};
  if (decoded.info->id == Cmd::setClock) return {{}, decoded[hours.position].integer};
  return {};
}

// What JSON text may not hold inside a script element: "</" would end it.
std::string scriptSafe(std::string json) {
  for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3)) json.replace(at, 2, "<\\/");
  return json;
}

Json layoutJson() {
  Json candidates = Json::array();
  for (const LabelCandidate& c : kLabelCandidates) candidates.push_back(Json::array({c.dx, c.dy, c.anchoredAtEnd}));
  return Json{{"fontPx", kLabelFontPx}, {"charPx", kLabelCharPx}, {"linePx", kLabelLinePx},
              {"markHalfPx", kMarkHalfPx}, {"rings", kLabelRings}, {"candidates", candidates}};
}

}  // namespace

std::span<const MenuChord> menuChords() { return kMenuChords; }

// Where one entity stood, and whether it was in the world, at each time that changed; and the
// stage's names for it.
struct PageRecorder::Track {
  std::string kind;
  std::int32_t handle = 0;
  bool everNamed = false, moved = false;
  struct At {
    std::uint32_t timeMs;
    substitute::Vec3 at;
    bool present;
  };
  std::vector<At> points;
  std::vector<std::pair<std::uint32_t, std::string>> names;
};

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
  for (const LaneRow& row : kLanes) lanes_[row.lane].set(0, kNone);
}

PageRecorder::~PageRecorder() = default;

void PageRecorder::take(const TraceEntry& entry) {
  if (entry.kind == TraceEntry::Kind::key) return keyRead(entry);
  if (entry.kind == TraceEntry::Kind::command) commandBy(entry);
  if (entry.kind == TraceEntry::Kind::event && entry.source == "host" && entry.thread != 0) {
    reads_.erase(entry.thread);
    if (entry.thread == menuThread_) {
      menu_.clear();
      menuOpen_ = false;
    }
  }
  const std::uint32_t text = line(entry);
  lineTimes_.push_back(entry.timeMs);
  lineTextOf_.push_back(text);
}

std::uint32_t PageRecorder::line(const TraceEntry& entry) {
  std::string text = timelineText(entry);
  const auto [found, added] = lineIndex_.try_emplace(std::move(text), static_cast<std::uint32_t>(lineTexts_.size()));
  if (added) lineTexts_.push_back(found->first);
  return found->second;
}

// The first key a thread reads after a command tells where it stands: the stage's menus read
// only PAGE UP, PAGE DOWN and BACKSPACE, one at a time; the main loop's every test starts with
// another key.
void PageRecorder::keyRead(const TraceEntry& entry) {
  Reads& reads = reads_[entry.thread];
  if (!reads.any && !menu_.empty() && entry.thread == menuThread_) {
    if (isMenuKey(entry.virtualKey)) {
      menuOpen_ = true;
    } else {
      menu_.clear();
      menuOpen_ = false;
    }
  }
  reads.any = true;
  reads.lastDown = entry.down;
  if (entry.down && std::find(reads.down.begin(), reads.down.end(), entry.virtualKey) == reads.down.end())
    reads.down.push_back(entry.virtualKey);
}

// A thread that read keys down, the last of them down, and then issued a command acted on them.
void PageRecorder::commandBy(const TraceEntry& entry) {
  auto found = reads_.find(entry.thread);
  if (found != reads_.end()) {
    const Reads reads = found->second;
    reads_.erase(found);
    if (reads.lastDown && !reads.down.empty()) {
      if (entry.thread != menuThread_) menu_.clear();
      menuThread_ = entry.thread;
      chordActed(entry.timeMs, reads.down);
    }
  }
  if (menu_.empty() || entry.thread != menuThread_) return;
  const Shown shown = shownBy(entry);
  // Frozen time is set again inside every menu; only the time menu shows the hour it sets.
  const bool timeMenu = menu_ == "time";
  if (shown.model && !timeMenu) menuModel_ = *shown.model;
  if (shown.hour && timeMenu) menuHour_ = *shown.hour;
}

void PageRecorder::chordActed(std::uint32_t timeMs, const std::vector<int>& keys) {
  lanes_["chords"].set(timeMs, joinedKeys(keys));
  chordShown_ = true;
  chordShownUntil_ = timeMs + kChordShownMs;
  if (keys.size() == 1 && keys[0] == lumaset::virtualKey(Key::back) && menuOpen_) {
    menuOpen_ = false;
    return;
  }
  for (const MenuChord& chord : kMenuChords)
    if (keys.size() == 2 && keys[0] == lumaset::virtualKey(chord.modifier) && keys[1] == lumaset::virtualKey(chord.key)) {
      menu_ = chord.menu;
      menuOpen_ = true;
      menuModel_ = 0;
      menuHour_.reset();
    }
}

void PageRecorder::keys(const ScenarioEvent& event) {
  for (int key : event.keys) {
    const auto at = std::find(held_.begin(), held_.end(), key);
    if (event.kind == EventKind::keysDown && at == held_.end()) held_.push_back(key);
    if (event.kind == EventKind::keysUp && at != held_.end()) held_.erase(at);
  }
  lanes_["keys"].set(event.timeMs, joinedKeys(held_));
}

// "actor menu: model 3", "actor menu: model 117 (PLAYER3)", "car menu: model 131", "time menu:
// hour 2", or the menu's name alone ("time menu") before it has shown anything; "none".
std::string PageRecorder::menuNow(const substitute::WorldModel& world) const {
  if (!menuOpen_ || menu_.empty()) return kNone;
  const std::string head = concat({menu_, " menu"});
  if (menuHour_) return concat({head, ": hour ", std::to_string(*menuHour_)});
  if (menuModel_ == 0) return head;
  std::string shown = concat({head, ": model ", std::to_string(menuModel_)});
  if (const auto name = world.specialModelName(menuModel_)) shown = concat({shown, " (", *name, ")"});
  return shown;
}

void PageRecorder::sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present,
                                substitute::Vec3 at, const std::string& name, std::uint32_t now) {
  Track*& track = tracks_[id];
  if (track == nullptr) {
    tracksOwned_.push_back(std::make_unique<Track>());
    track = tracksOwned_.back().get();
    track->kind = kind;
    track->handle = handle;
  }
  if (!name.empty() && (track->names.empty() || track->names.back().second != name)) track->names.emplace_back(now, name);
  track->everNamed = track->everNamed || !name.empty();
  if (!track->points.empty()) {
    const Track::At& last = track->points.back();
    if (last.present == present && last.at.x == at.x && last.at.y == at.y && last.at.z == at.z) return;
    if (present && last.present) track->moved = true;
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
  sampleEntity(std::string(kPlayerId), "player", player.handle, player.handle != 0, player.position, kPlayerName, now);
  seen.insert(std::string(kPlayerId));
  auto entities = [&](const std::vector<EntityState>& states, const char* kind, Path::Kind pathKind) {
    for (const EntityState& state : states) {
      const std::string id = entityId(kind, state.handle);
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
  for (auto& [id, track] : tracks_)
    if (seen.count(id) == 0 && track->points.back().present)
      sampleEntity(id, track->kind.c_str(), track->handle, false, track->points.back().at, "", now);

  if (chordShown_ && now >= chordShownUntil_) {
    lanes_["chords"].set(chordShownUntil_, kNone);
    chordShown_ = false;
  }
  lanes_["menus"].set(now, menuNow(world));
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
    for (const Track::At& at : track->points)
      points.push_back(Json::array({at.timeMs, stateNumber(at.at.x), stateNumber(at.at.y), stateNumber(at.at.z), at.present ? 1 : 0}));
    if (track->kind == "marker") {
      markers.push_back(Json{{"id", id}, {"track", points}});
      for (const Track::At& at : track->points) frame.take(at.at);
      continue;
    }
    const Path::Kind kind = track->kind == "player" ? Path::Kind::player : track->kind == "car" ? Path::Kind::car : Path::Kind::actor;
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
    steps.push_back(timeMs - before);
    before = timeMs;
  }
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
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
         "style-src 'unsafe-inline'; img-src data:\">\n"
      << "<link rel=\"icon\" href=\"data:,\">\n<title>Lumaset: " << escapedMarkup(title_) << "</title>\n<style>\n"
      << kPageStyle << "</style>\n</head>\n<body>\n<script type=\"application/json\" id=\"lumaset-data\">"
      << scriptSafe(data.dump(-1, ' ', false, Json::error_handler_t::replace)) << "</script>\n<script>\n"
      << kPageScript << "</script>\n</body>\n</html>\n";
}

}  // namespace records
