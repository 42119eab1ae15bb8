#include "records/page.h"
#include "stage/stage_keys.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/command_table.h"
#include "scenes/command_line.h"

#include "bridge/custom_texts.h"
#include "records/layout.h"
#include "records/page_assets.h"  // generated
#include "scenes/stage_line_reader.h"
#include "stage/global_chords.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;
using lumaset::Key;

constexpr const char* kNone = "none";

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

namespace lines = lumaset::stage_lines;

// "model 3", "hour 2", or a named model's name: what a menu shows, as its line gives it.
std::string menuShows(lines::Menu menu, const std::string& value) {
  if (menu == lines::Menu::time) return concat({"hour ", value});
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
      return {lumaset::virtualKey(lines::moveKeys[static_cast<std::size_t>(line.move)])};
    case lines::Deed::tutorial: return {lumaset::virtualKey(lumaset::kTutorialSkipKey)};
    case lines::Deed::door:
    case lines::Deed::stage: return {};
  }
  return {};
}

// JSON made safe as the text of a script element, whatever its strings hold: "<" in any form
// could end the element ("</script>") or, after "<!--", make the parser read "<script>" as an
// element that swallows the rest of the page; ">" and "&" go alike. Each stands only inside a
// string, where JSON's own escape reads back the same text.
std::string scriptSafe(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

Json layoutJson() {
  Json candidates = Json::array();
  for (const LabelCandidate& c : kLabelCandidates) candidates.push_back(Json::array({c.dx, c.dy, c.anchoredAtEnd}));
  return Json{{"fontPx", kLabelFontPx}, {"charPx", kLabelCharPx}, {"linePx", kLabelLinePx},
              {"markHalfPx", kMarkHalfPx}, {"rings", kLabelRings}, {"candidates", candidates}};
}

// The cut-in lines of the folded timeline: each with its time; a fold's note ("... the line above
// again 12 times") has none of its own and takes the time of the line before it.
struct FoldedLines {
  std::vector<std::uint32_t> times;
  std::vector<std::string> texts;
};

FoldedLines cutIntoLines(const std::string& text) {
  FoldedLines lines;
  std::uint32_t before = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    const std::string_view line(text.data() + from, to - from);
    from = to + 1;
    const std::size_t gap = line.find("  ");
    const std::optional<std::uint32_t> at =
        line.empty() || line[0] == ' ' || gap == std::string_view::npos ? std::nullopt : scenes::parseTime(line.substr(0, gap));
    if (at) before = *at;
    lines.times.push_back(before);
    lines.texts.emplace_back(at ? line.substr(gap + 2) : line);
  }
  return lines;
}

// The folded line that shows a cause: its own line at its time, or else the line that stands for
// it in a fold, the same words shown last before it; -1 when neither is found near.
constexpr std::size_t kCauseLookBack = 4000;  // lines
long lineOf(const FoldedLines& lines, std::uint32_t timeMs, const std::string& text) {
  const auto first = std::lower_bound(lines.times.begin(), lines.times.end(), timeMs);
  std::size_t at = static_cast<std::size_t>(first - lines.times.begin());
  for (std::size_t i = at; i < lines.times.size() && lines.times[i] == timeMs; ++i)
    if (lines.texts[i] == text) return static_cast<long>(i);
  for (std::size_t looked = 0; at > 0 && looked < kCauseLookBack; ++looked)
    if (lines.texts[--at] == text) return static_cast<long>(at);
  return -1;
}

// The commands whose lines cause a lane's change, for the lanes the world's state gives.
struct CausingCommand {
  PageLane lane;
  lumaset::Cmd command;
};
constexpr CausingCommand kCausingCommands[] = {
    {PageLane::fades, lumaset::Cmd::fadeStart},  {PageLane::clock, lumaset::Cmd::setClock},
    {PageLane::weather, lumaset::Cmd::setWeather}, {PageLane::weather, lumaset::Cmd::lockWeather},
};

// The frame the page opens on: where the player and what stood in the stage's slots spend their
// time, not the walks between nor a menu's short-lived previews: the places they stood longest that together make
// kDwellShare of all their time in the world. The door spots walked to, the markers and the
// spots the scripts tested stay in the frame of everything the scene used.
constexpr double kDwellShare = 0.9;

// A place counts once something stood there kStayMs; a drive or a walk passes its points.
constexpr std::uint32_t kStayMs = 1000;

void takeDwellingPlaces(std::vector<std::pair<std::uint32_t, substitute::Vec3>> dwell, FrameBuilder& frame) {
  std::sort(dwell.begin(), dwell.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (!dwell.empty() && dwell.front().first >= kStayMs)
    dwell.erase(std::find_if(dwell.begin(), dwell.end(), [](const auto& each) { return each.first < kStayMs; }), dwell.end());
  std::uint64_t total = 0, covered = 0;
  for (const auto& each : dwell) total += each.first;
  for (const auto& [spent, at] : dwell) {
    if (covered > 0 && static_cast<double>(covered) >= kDwellShare * static_cast<double>(total)) break;
    frame.take(at);
    covered += spent;
  }
}

}  // namespace

// Where one entity stood, and whether it was in the world, at each time that changed; and the
// stage's names for it.
struct PageRecorder::Track {
  std::string id, kind;
  unsigned run = 1;
  std::int32_t handle = 0;
  bool everNamed = false, moved = false;
  struct At {
    std::uint32_t timeMs;
    substitute::Vec3 at;
    bool present;
  };
  std::vector<At> points;
  std::vector<std::pair<std::uint32_t, std::string>> names;

  // Each place it stood while in the world, with the time it stood there.
  void dwell(std::uint32_t endMs, std::vector<std::pair<std::uint32_t, substitute::Vec3>>& out) const {
    for (std::size_t i = 0; i < points.size(); ++i)
      if (points[i].present) out.emplace_back((i + 1 < points.size() ? points[i + 1].timeMs : endMs) - points[i].timeMs, points[i].at);
  }
};

void PageRecorder::Lane::set(std::uint32_t timeMs, const std::string& value, const std::optional<Cause>& cause) {
  if (!changes.empty() && changes.back().value == value) return;
  if (!changes.empty() && changes.back().timeMs == timeMs) {
    changes.back().value = value;
    if (cause) changes.back().cause = cause;
    if (changes.size() > 1 && changes[changes.size() - 2].value == value) changes.pop_back();
    return;
  }
  changes.push_back({timeMs, value, cause});
}

PageRecorder::PageRecorder(MapLabeller labeller, std::string title)
    : labeller_(std::move(labeller)), title_(std::move(title)), timeline_(std::make_unique<TimelineWriter>(folded_)) {
  for (Lane& each : lanes_) each.set(0, kNone);
  lane(PageLane::runs).set(0, "run 1");
}

PageRecorder::~PageRecorder() = default;

void PageRecorder::take(const TraceEntry& entry) {
  if (entry.kind == TraceEntry::Kind::key) return;
  noteCauses(entry);
  if (entry.kind == TraceEntry::Kind::said) {
    if (const std::optional<scenes::StageLine> said = scenes::readStageLine(entry.what)) stageSaid(entry, *said);
  }
  // A menu whose thread ends closes with it.
  if (entry.kind == TraceEntry::Kind::event && entry.source == "host" && entry.thread != 0 && entry.thread == menuThread_)
    menu_.clear();
  timeline_->take(entry);
}

void PageRecorder::noteCause(PageLane id, const TraceEntry& entry) {
  causes_[static_cast<std::size_t>(id)] = Cause{entry.timeMs, foldedTimelineText(entry)};
}

void PageRecorder::noteCauses(const TraceEntry& entry) {
  switch (entry.kind) {
    case TraceEntry::Kind::text: noteCause(PageLane::texts, entry); break;
    case TraceEntry::Kind::event:
      if (entry.source == "scenario" || entry.source == "take") {
        noteCause(PageLane::keys, entry);
        noteCause(PageLane::takes, entry);
      }
      break;
    case TraceEntry::Kind::command: {
      if (entry.bytes.size() < lumaset::kOpcodeSize) break;
      const std::uint16_t opcode = static_cast<std::uint16_t>(entry.bytes[0] | entry.bytes[1] << 8);
      for (const CausingCommand& causing : kCausingCommands)
        if (lumaset::command(causing.command).opcode == opcode) noteCause(causing.lane, entry);
      break;
    }
    default: break;
  }
}

std::optional<PageRecorder::Cause> PageRecorder::causeOf(PageLane id) const {
  const std::optional<Cause>& cause = causes_[static_cast<std::size_t>(id)];
  return cause && cause->timeMs >= lastSampleMs_ ? cause : std::nullopt;
}

// What the stage says it did: the chord it acted on, the menu it opened, stepped or closed.
void PageRecorder::stageSaid(const TraceEntry& entry, const scenes::StageLine& said) {
  const Cause cause{entry.timeMs, foldedTimelineText(entry)};
  if (const std::vector<int> keys = keysOf(said); !keys.empty()) {
    lane(PageLane::chords).set(entry.timeMs, joinedKeys(keys), cause);
    chordShown_ = true;
    chordShownUntil_ = entry.timeMs + kChordShownMs;
  }
  if (said.deed != lines::Deed::menu) return;
  menuThread_ = entry.thread;
  menu_ = said.move == lines::Move::confirm
              ? std::string()
              : concat({lines::nameOf(said.menu), " menu: ", menuShows(said.menu, said.value)});
  causes_[static_cast<std::size_t>(PageLane::menus)] = cause;
}

void PageRecorder::keys(std::uint32_t timeMs, bool down, const std::vector<int>& keys) {
  for (int key : keys) {
    const auto at = std::find(held_.begin(), held_.end(), key);
    if (down && at == held_.end()) held_.push_back(key);
    if (!down && at != held_.end()) held_.erase(at);
  }
  lane(PageLane::keys).set(timeMs, joinedKeys(held_), causeOf(PageLane::keys));
}

void PageRecorder::takeStep(std::uint32_t timeMs, const std::string& step) {
  lane(PageLane::takes).set(timeMs, step, causeOf(PageLane::takes));
}

void PageRecorder::freshStart(std::uint32_t timeMs) {
  for (auto& [key, track] : tracks_)
    if (track->run == run_ && track->points.back().present)
      sampleEntity(track->id, track->kind.c_str(), track->handle, false, track->points.back().at, "", timeMs);
  ++run_;
  lane(PageLane::runs).set(timeMs, concat({"run ", std::to_string(run_)}), causeOf(PageLane::keys));
}

void PageRecorder::sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present,
                                substitute::Vec3 at, const std::string& name, std::uint32_t now) {
  Track*& track = tracks_[concat({std::to_string(run_), " ", id})];
  if (track == nullptr) {
    tracksOwned_.push_back(std::make_unique<Track>());
    track = tracksOwned_.back().get();
    track->id = id;
    track->kind = kind;
    track->run = run_;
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
  for (auto& [key, track] : tracks_)
    if (track->run == run_ && seen.count(track->id) == 0 && track->points.back().present)
      sampleEntity(track->id, track->kind.c_str(), track->handle, false, track->points.back().at, "", now);

  if (chordShown_ && now >= chordShownUntil_) {
    lane(PageLane::chords).set(chordShownUntil_, kNone);
    chordShown_ = false;
  }
  lane(PageLane::menus).set(now, menu_.empty() ? kNone : menu_, causeOf(PageLane::menus));
  lane(PageLane::texts).set(now, textsShown(world), causeOf(PageLane::texts));
  lane(PageLane::fades).set(now, fadeShown(world), causeOf(PageLane::fades));
  lane(PageLane::clock).set(now, concat({twoDigits(world.clockHours()), ":", twoDigits(world.clockMinutes())}),
                            causeOf(PageLane::clock));
  lane(PageLane::weather).set(now, weatherName(world.weather()), causeOf(PageLane::weather));
  lastSampleMs_ = now;
}

void PageRecorder::write(const SubstituteHost& host, std::ostream& out) {
  const substitute::WorldModel& world = host.world();
  timeline_->finish();
  const FoldedLines folded = cutIntoLines(folded_.str());
  folded_.str({});
  FrameBuilder opening, everything;
  std::vector<std::pair<std::uint32_t, substitute::Vec3>> dwell;
  Json entities = Json::array(), markers = Json::array();
  for (const std::unique_ptr<Track>& owned : tracksOwned_) {
    const Track& track = *owned;
    Json points = Json::array();
    for (const Track::At& at : track.points)
      points.push_back(Json::array({at.timeMs, stateNumber(at.at.x), stateNumber(at.at.y), stateNumber(at.at.z), at.present ? 1 : 0}));
    if (track.kind == "marker") {
      markers.push_back(Json{{"id", track.id}, {"run", track.run}, {"track", points}});
      for (const Track::At& at : track.points) everything.take(at.at);
      continue;
    }
    const Path::Kind kind = track.kind == "player" ? Path::Kind::player : track.kind == "car" ? Path::Kind::car : Path::Kind::actor;
    // The opening frame is the stage's: the player and what stood in its slots.
    if (kind == Path::Kind::player || track.everNamed) track.dwell(host.now(), dwell);
    if (setsFrame(kind, track.everNamed, track.moved))
      for (const Track::At& at : track.points)
        if (at.present) everything.take(at.at);
    Json names = Json::array();
    for (const auto& [timeMs, name] : track.names) names.push_back(Json::array({timeMs, name}));
    entities.push_back(Json{{"id", track.id}, {"run", track.run}, {"kind", track.kind}, {"handle", track.handle},
                            {"names", names}, {"track", points}});
  }
  takeDwellingPlaces(std::move(dwell), opening);
  Json spots = Json::array();
  for (const DoorSpot& spot : doorSpots())
    spots.push_back(Json{{"label", spot.label}, {"door", spot.door}, {"words", spot.words}, {"x", spot.centre.x},
                         {"y", spot.centre.y}, {"hw", spot.halfSize.x}, {"hh", spot.halfSize.y}});
  for (const TestedSpot& spot : world.testedSpots()) {
    if (isDoorSpot(spot.centre)) continue;
    everything.take(spot.centre);
    spots.push_back(Json{{"label", ""}, {"door", 0}, {"words", pointWords(spot.centre)}, {"x", spot.centre.x}, {"y", spot.centre.y}, {"hw", spot.halfSize.x},
                         {"hh", spot.halfSize.y}});
  }
  Json lanes = Json::array();
  for (std::size_t i = 0; i < kPageLaneCount; ++i) {
    Json changes = Json::array();
    for (const Lane::Change& change : lanes_[i].changes) {
      const long cause = change.cause ? lineOf(folded, change.cause->timeMs, change.cause->text) : -1;
      changes.push_back(Json::array({change.timeMs, change.value, cause}));
    }
    lanes.push_back(Json{{"lane", kPageLanes[i].lane}, {"title", kPageLanes[i].title}, {"colour", kPageLanes[i].colour},
                         {"changes", changes}});
  }
  // Times as steps from the line before: most are 0 or a frame.
  Json steps = Json::array();
  std::uint32_t before = 0;
  for (std::uint32_t timeMs : folded.times) {
    steps.push_back(timeMs - before);
    before = timeMs;
  }
  const Extent e = (opening.empty() ? everything : opening).frame(false), all = everything.frame(false);
  const Json data{{"title", title_},
                  {"endMs", host.now()},
                  {"frameMs", host.options().frameMs},
                  {"frame", Json::array({e.minX, e.minY, e.maxX, e.maxY})},
                  {"frameAll", Json::array({all.minX, all.minY, all.maxX, all.maxY})},
                  {"layout", layoutJson()},
                  {"entities", entities},
                  {"markers", markers},
                  {"spots", spots},
                  {"lanes", lanes},
                  {"lines", Json{{"texts", folded.texts}, {"steps", steps}}}};
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
         "style-src 'unsafe-inline'; img-src data:\">\n"
      << "<link rel=\"icon\" href=\"data:,\">\n<title>Lumaset: " << escapedMarkup(title_) << "</title>\n<style>\n"
      << kPageStyle << "</style>\n</head>\n<body>\n<script type=\"application/json\" id=\"lumaset-data\">"
      << scriptSafe(data.dump(-1, ' ', false, Json::error_handler_t::replace)) << "</script>\n<script>\n"
      << kPageScript << "</script>\n</body>\n</html>\n";
}

}  // namespace records
