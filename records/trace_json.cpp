// The machine-readable record of a run: the trace, one JSON object a line, and the final state.
// Keys keep the order they are written in, numbers come out the same on every system, and bytes
// that are no UTF-8 (a script's name field may hold any) are replaced rather than refused.
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "records/record.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;

// A float as the double that prints as the float's shortest decimal, so 2.47f is written 2.47.
Json number(float value) {
  // Widening the float directly would show its binary error, about 2.47000003 for 2.47f. Reading
  // formatNumber's text back as a double keeps the short decimal; text that from_chars can't read
  // leaves `out` at 0.
  const std::string text = formatNumber(value);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

Json position(Vec3 p) { return Json{{"x", number(p.x)}, {"y", number(p.y)}, {"z", number(p.z)}}; }

// Two upper-case digits a byte, with one space between bytes: 0x0A, 0xFF gives "0A FF". No bytes
// give an empty string.
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// Puts "t" and "kind" first, then the fields this kind has. ordered_json appends each new key at
// the end, so the order of the assignments is the order in the output.
Json traceObject(const TraceEntry& entry) {
  Json line{{"t", entry.timeMs}};
  switch (entry.kind) {
    case TraceEntry::Kind::command:
      line["kind"] = "command";
      line["thread"] = entry.thread;
      line["hex"] = hexBytes(entry.bytes);
      break;
    case TraceEntry::Kind::text:
      line["kind"] = "text";
      line["thread"] = entry.thread;
      line["style"] = entry.text.style;
      line["key"] = entry.text.key;
      line["text"] = toUtf8(entry.text.text);
      line["ms"] = entry.text.ms;
      if (entry.text.number) line["number"] = *entry.text.number;
      break;
    case TraceEntry::Kind::event:
      line["kind"] = "event";
      line["what"] = entry.what;
      line["source"] = entry.source;
      // Thread 0 is left out here, while the other kinds write their thread whatever its value.
      if (entry.thread != 0) line["thread"] = entry.thread;
      break;
    case TraceEntry::Kind::warning:
    case TraceEntry::Kind::note:
      line["kind"] = entry.kind == TraceEntry::Kind::warning ? "warning" : "note";
      line["thread"] = entry.thread;
      line["what"] = entry.what;
      break;
    case TraceEntry::Kind::key:
      line["kind"] = "key";
      line["thread"] = entry.thread;
      line["key"] = keyName(entry.virtualKey);
      line["down"] = entry.down;
      break;
    case TraceEntry::Kind::said:
      line["kind"] = "said";
      line["thread"] = entry.thread;
      line["text"] = entry.what;
      break;
  }
  return line;
}

Json entity(const EntityState& state) {
  // Both arms of the conditional are wrapped in Json to give them one type; without a special name
  // the key stays, with null.
  return Json{{"handle", state.handle},
              {"model", state.model},
              {"specialName", state.specialName ? Json(*state.specialName) : Json(nullptr)},
              {"position", position(state.position)},
              {"heading", number(state.heading)}};
}

Json entities(const std::vector<EntityState>& states) {
  // Starting from Json::array() makes an empty list print as [], where a default-constructed Json
  // would print null.
  Json list = Json::array();
  for (const EntityState& state : states) list.push_back(entity(state));
  return list;
}

Json markers(const std::vector<MarkerState>& states) {
  Json list = Json::array();
  for (const MarkerState& marker : states)
    list.push_back(Json{{"handle", marker.handle}, {"position", position(marker.position)}, {"style", marker.style}});
  return list;
}

Json player(const PlayerState& state) {
  return Json{{"handle", state.handle},
              {"actorHandle", state.actorHandle},
              {"position", position(state.position)},
              {"heading", number(state.heading)},
              {"area", state.area},
              {"model", state.model},
              {"controlsLocked", state.controlsLocked},
              {"level", state.level}};
}

// Each script thread whose twin the host steps: waiting while its twin's wake time is ahead.
Json threads(const std::vector<HostThread>& threads, std::uint32_t now) {
  Json list = Json::array();
  for (const HostThread& thread : threads) {
    // A wake time equal to `now` is already due: at 500, a thread with wakeMs 500 isn't waiting
    // and has null for "until", while one with 501 waits until 501.
    const bool waiting = thread.wakeMs > now;
    list.push_back(Json{{"id", thread.id},
                        {"name", thread.name},
                        {"waiting", waiting},
                        {"until", waiting ? Json(thread.wakeMs) : Json(nullptr)}});
  }
  return list;
}

// The keys are the same in every case, with null where one doesn't apply: the position while the
// camera follows the player, an unset look-at point, an actor handle of 0.
Json camera(const CameraState& camera) {
  return Json{{"followsPlayer", camera.followsPlayer},
              {"position", camera.followsPlayer ? Json(nullptr) : position(camera.position)},
              {"lookAt", camera.lookAt ? position(*camera.lookAt) : Json(nullptr)},
              {"lookAtActor", camera.lookAtActor != 0 ? Json(camera.lookAtActor) : Json(nullptr)}};
}

Json texts(const std::vector<ShownText>& shown) {
  Json list = Json::array();
  for (const ShownText& text : shown) {
    // "text" is the text before its number is put in, "shown" is what renderText makes of both.
    // The end is added in 64 bits: 4294967000 plus 1000 gives 4294968000, where 32 bits would wrap
    // to 704.
    Json item{{"style", text.style}, {"key", text.key}, {"text", toUtf8(text.text)},
              {"shown", renderText(text.text, text.number)}, {"since", text.timeMs},
              {"until", static_cast<std::uint64_t>(text.timeMs) + static_cast<std::uint64_t>(text.ms)}};
    if (text.number) item["number"] = *text.number;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

// Takes the same path as the numbers in the state, so 2.47f gives "2.47" here too.
std::string stateNumber(float value) { return number(value).dump(); }

// The indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so an
// entry can't spread over two. Without the replace handler, dump would throw on bytes that are no
// UTF-8.
std::string traceLine(const TraceEntry& entry) {
  return traceObject(entry).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeTrace(const std::vector<TraceEntry>& entries, std::ostream& out) {
  for (const TraceEntry& entry : entries) out << traceLine(entry) << '\n';
}

// `warningCount` is written as given and isn't derived from `firstWarnings`, so the list may be
// shorter than the count.
void writeState(const SubstituteHost& host, std::ostream& out, std::size_t warningCount,
                const std::vector<Warning>& firstWarnings) {
  const WorldModel& world = host.world();
  Json warnings = Json::array();
  for (const Warning& warning : firstWarnings) warnings.push_back(Json{{"t", warning.timeMs}, {"what", warning.message}});
  const Json state{{"t", host.now()},
                   {"threads", threads(host.threads(), host.now())},
                   {"player", player(world.player())},
                   {"actors", entities(world.actors())},
                   {"cars", entities(world.cars())},
                   {"markers", markers(world.markers())},
                   {"clock", Json{{"hours", world.clockHours()}, {"minutes", world.clockMinutes()}}},
                   {"weather", world.weather()},
                   {"weatherLocked", world.weatherLocked()},
                   {"screenFaded", world.screenFaded()},
                   {"fading", world.isFading()},
                   {"presentationMode", world.presentationMode()},
                   {"camera", camera(world.camera())},
                   {"textsOnScreen", texts(world.textsOnScreen())},
                   {"warnings", Json{{"count", warningCount}, {"first", warnings}}}};
  out << state.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

// Binary mode keeps '\n' from becoming two bytes on Windows, and trunc empties an existing file at
// once. `out` must come in closed: opening an open stream fails, yet is_open would still say true.
// Later write errors show only on the stream.
bool openOutput(const std::string& path, std::ofstream& out) {
  out.open(path, std::ios::binary | std::ios::trunc);
  return out.is_open();
}

}  // namespace records
