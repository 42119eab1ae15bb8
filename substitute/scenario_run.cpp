// The scenario runner: plays the events between the host's frames and gathers what happened.
#include <algorithm>
#include <map>

#include "substitute/scenario.h"

namespace substitute {
namespace {

// Long runs report their progress once a virtual second.
constexpr std::uint32_t kProgressStepMs = 1000;

// Sets no thread, bytes or text, since an event belongs to no command.
TraceEntry eventEntry(std::uint32_t timeMs, std::string what, const char* source) {
  TraceEntry entry;
  entry.kind = TraceEntry::Kind::event;
  entry.timeMs = timeMs;
  entry.what = std::move(what);
  entry.source = source;
  return entry;
}

// Key names follow in the order the event lists them, so a press of INSERT and 9 reads "down
// INSERT 9".
std::string describe(const ScenarioEvent& event) {
  auto keys = [&](std::string what) {
    for (const std::string& name : event.keyNames) what.append(" ").append(name);
    return what;
  };
  switch (event.kind) {
    case EventKind::keysDown: return keys("down");
    case EventKind::keysUp: return keys("up");
    case EventKind::movePlayer:
      return concat({"player to (", formatNumber(event.position.x), ", ", formatNumber(event.position.y), ", ",
                     formatNumber(event.position.z), ")"});
    case EventKind::reset: return "reset";
    case EventKind::shutdown: return "shutdown";
  }
  return {};
}

// One row for each thread that issued a command, in rising id order because the map sorts by id.
std::vector<ThreadSeen> threadsOf(const std::vector<RecordedCommand>& commands) {
  std::map<std::int32_t, std::string> names;
  for (const RecordedCommand& command : commands) {
    // Indexing creates the row before decoding, so a thread whose commands cannot be decoded or
    // never name it is still listed, with an empty name; a later naming replaces an earlier one.
    std::string& name = names[command.thread];
    DecodedCommand decoded;
    std::string error;
    if (!decodeCommand(command.bytes.data(), command.bytes.size(), decoded, error)) continue;
    if (decoded.info->id == lumaset::Cmd::nameThread) name = decoded[0].name.data();
  }
  std::vector<ThreadSeen> threads;
  for (auto& [id, name] : names) threads.push_back({id, name});
  return threads;
}

// Keeps references to the scenario and the outputs, and the host's text lookup captures this
// object, so it must stay in place and those two must outlive it. The three counters mark how much
// of the host's lists has been taken in, which relies on those lists growing only at the end.
class Run {
 public:
  Run(const Scenario& scenario, SystemHooks& system, const RunOutputs& outputs)
      : scenario_(scenario), outputs_(outputs), host_(system, scenario.options) {
    // The world shows a text while it executes the command that shows it, and looks the text up
    // exactly once on the way; noting the command there puts each text right behind its command.
    host_.world().setTextLookup([this](const char* key) {
      textCommands_.push_back(host_.commands().size() - 1);
      return host_.lookupText(key);
    });
  }

  RunResult play() {
    flush();
    for (const ScenarioEvent& event : scenario_.events) {
      advanceTo(event.timeMs);
      // A failure drops the remaining events; the advanceTo after the loop then runs no frame, and
      // finish still reports what was gathered.
      if (host_.failed()) break;
      apply(event);
    }
    advanceTo(scenario_.endMs);
    return finish();
  }

 private:
  // Runs every frame that starts before timeMs.
  void advanceTo(std::uint32_t timeMs) {
    while (host_.now() < timeMs && !host_.failed()) {
      // From 0 to 2500 the targets are 1000, 2000 and 2500 when frames end exactly there.
      host_.runUntil(std::min(timeMs, host_.now() + kProgressStepMs));
      flush();
      if (outputs_.progress) outputs_.progress(host_.now(), scenario_.endMs);
    }
  }

  void apply(const ScenarioEvent& event) {
    // Entered before the host acts, so that the event stays ahead of its consequences at the same
    // time.
    entries_.push_back(eventEntry(event.timeMs, describe(event), "scenario"));
    switch (event.kind) {
      case EventKind::keysDown:
      case EventKind::keysUp:
        for (int key : event.keys) host_.setKey(key, event.kind == EventKind::keysDown);
        break;
      case EventKind::movePlayer: host_.world().movePlayer(event.position); break;
      case EventKind::reset: host_.freshStart(); break;
      case EventKind::shutdown: host_.shutdown(); break;
    }
    flush();
  }

  // Takes in what happened since the last call: the host's lifecycle notes come first, as the
  // host notes them before the system acts on them.
  void flush() {
    const auto& events = host_.events();
    for (; hostEvents_ < events.size(); ++hostEvents_)
      entries_.push_back(eventEntry(events[hostEvents_].timeMs, events[hostEvents_].what, "host"));
    const auto& commands = host_.commands();
    for (; commandsTaken_ < commands.size(); ++commandsTaken_) {
      const RecordedCommand& command = commands[commandsTaken_];
      TraceEntry entry;
      entry.kind = TraceEntry::Kind::command;
      entry.timeMs = command.timeMs;
      entry.thread = command.thread;
      entry.bytes = command.bytes;
      entry.effect = command.effect;
      entries_.push_back(std::move(entry));
      takeTexts(commandsTaken_, command.thread);
    }
  }

  void takeTexts(std::size_t command, std::int32_t thread) {
    const auto& texts = host_.world().texts();
    for (; textsTaken_ < texts.size(); ++textsTaken_) {
      // Text i pairs with lookup i. With textCommands_ {4, 7}, command 4 takes the first text, 5
      // and 6 take none, and 7 takes the second. A text without a noted lookup gets 0 and so goes
      // to the command at hand.
      const std::size_t shownBy = textsTaken_ < textCommands_.size() ? textCommands_[textsTaken_] : 0;
      if (shownBy > command) return;
      TraceEntry entry;
      entry.kind = TraceEntry::Kind::text;
      entry.timeMs = texts[textsTaken_].timeMs;
      entry.thread = thread;
      entry.text = texts[textsTaken_];
      entries_.push_back(std::move(entry));
    }
  }

  RunResult finish() {
    if (host_.failed()) entries_.push_back(eventEntry(host_.now(), concat({"failed: ", host_.failureMessage()}), "host"));
    // flush enters a whole span's host notes before its commands, so a note at 900 ms can stand
    // ahead of a command at 100 ms until this sort; being stable, it keeps the order of entry
    // among equal times.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TraceEntry& a, const TraceEntry& b) { return a.timeMs < b.timeMs; });
    RunResult result;
    result.endMs = host_.now();
    result.frameMs = scenario_.options.frameMs;
    result.commands = host_.commands().size();
    result.texts = host_.world().texts().size();
    result.threads = threadsOf(host_.commands());
    result.warnings = host_.world().warnings();
    result.failed = host_.failed();
    result.failure = host_.failureMessage();
    // The trace must be written before the entries are moved into the result below.
    if (outputs_.trace) writeTrace(entries_, *outputs_.trace);
    if (outputs_.state) writeState(host_.world(), host_.now(), *outputs_.state);
    result.entries = std::move(entries_);
    return result;
  }

  const Scenario& scenario_;
  const RunOutputs& outputs_;
  SubstituteHost host_;
  std::vector<std::size_t> textCommands_;  // for each text shown, the index of its command
  std::vector<TraceEntry> entries_;
  std::size_t hostEvents_ = 0;
  std::size_t commandsTaken_ = 0;
  std::size_t textsTaken_ = 0;
};

}  // namespace

// The temporary Run lasts until play has returned its result by value, so its references to the
// arguments hold throughout.
RunResult runScenario(const Scenario& scenario, SystemHooks& system, const RunOutputs& outputs) {
  return Run(scenario, system, outputs).play();
}

}  // namespace substitute
