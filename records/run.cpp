// The scenario runner: plays the events between the host's frames and hands on what happened, as
// it happens, to the trace, the timeline and the counts of the summary.
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "records/record.h"

namespace records {
namespace {

// Long runs report their progress, and have their outputs checked, once a virtual second.
constexpr std::uint32_t kProgressStepMs = 1000;

// An entry of the given kind at its time and thread; the caller fills in the rest.
TraceEntry entryOf(TraceEntry::Kind kind, std::uint32_t timeMs, std::int32_t thread) {
  TraceEntry entry;
  entry.kind = kind;
  entry.timeMs = timeMs;
  entry.thread = thread;
  return entry;
}

TraceEntry eventEntry(std::uint32_t timeMs, std::string what, const char* source, std::int32_t thread = 0) {
  TraceEntry entry = entryOf(TraceEntry::Kind::event, timeMs, thread);
  entry.what = std::move(what);
  entry.source = source;
  return entry;
}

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

HostOptions leanOptions(const Scenario& scenario, const RunOutputs& outputs) {
  HostOptions options;
  options.frameMs = scenario.options.frameMs;
  options.modelLoadFrames = scenario.options.modelLoadFrames;
  options.keepHistory = false;
  options.trackPaths = outputs.map != nullptr;
  return options;
}

class Run final : public HostListener {
 public:
  Run(const Scenario& scenario, SceneEvents& events, SystemHooks& system, const RunOutputs& outputs)
      : scenario_(scenario),
        events_(events),
        outputs_(outputs),
        timeline_(outputs.timeline ? std::make_unique<TimelineWriter>(*outputs.timeline, outputs.timelineOptions) : nullptr),
        host_(system, leanOptions(scenario, outputs), this) {}

  RunResult play() {
    while (const ScenarioEvent* event = events_.next()) {
      advanceTo(event->timeMs);
      if (stopped()) break;
      apply(*event);
    }
    // A scene that could not be read to its end stops the run where its events stopped.
    if (events_.failure().empty()) advanceTo(scenario_.endMs);
    return finish();
  }

  // ---- what the host hands on
  void command(const RecordedCommand& command) override {
    ++result_.commands;
    noteThread(command);
    if (entriesTaken()) {
      TraceEntry entry = entryOf(TraceEntry::Kind::command, command.timeMs, command.thread);
      entry.bytes = command.bytes;
      entry.effect = command.effect;
      entry.names = command.names;
      take(std::move(entry));
    }
    for (const ShownText& text : command.texts) {
      ++result_.texts;
      TraceEntry shown = entryOf(TraceEntry::Kind::text, text.timeMs, command.thread);
      shown.text = text;
      take(std::move(shown));
    }
    for (const std::string& warning : command.warnings) {
      if (result_.warnings.size() < kMostListedWarnings) result_.warnings.push_back({command.timeMs, warning});
      ++result_.warningCount;
      TraceEntry warned = entryOf(TraceEntry::Kind::warning, command.timeMs, command.thread);
      warned.what = warning;
      take(std::move(warned));
    }
  }

  void event(const HostEvent& event) override { take(eventEntry(event.timeMs, event.what, "host", event.thread)); }

  void keyRead(const KeyRead& read) override {
    TraceEntry entry = entryOf(TraceEntry::Kind::key, read.timeMs, read.thread);
    entry.virtualKey = read.virtualKey;
    entry.down = read.down;
    take(std::move(entry));
  }

  bool wantsKeyReads() const override { return outputs_.timelineOptions.keys; }
  // Only the timeline and the kept entries show the world's words; the trace has the bytes.
  bool wantsWords() const override { return timeline_ != nullptr || outputs_.keepEntries; }

 private:
  bool stopped() const { return host_.failed() || !result_.outputFailure.empty(); }
  // Whether anything takes the entries: without one the commands are only counted, so that a
  // quiet run builds nothing for each of them.
  bool entriesTaken() const { return outputs_.trace != nullptr || timeline_ != nullptr || outputs_.keepEntries; }

  // Runs every frame that starts before timeMs. The map, if it is due, is drawn before the first
  // frame that starts at or after its time.
  void advanceTo(std::uint32_t timeMs) {
    for (;;) {
      if (mapDue() && host_.now() >= *outputs_.mapAtMs) drawMap();
      if (host_.now() >= timeMs || stopped()) return;
      std::uint32_t until = host_.now() + std::min(kProgressStepMs, timeMs - host_.now());
      if (mapDue()) until = std::min(until, *outputs_.mapAtMs);
      host_.runUntil(until);
      checkOutputs();
      if (outputs_.progress) outputs_.progress(host_.now(), scenario_.endMs);
    }
  }

  bool mapDue() const { return outputs_.map != nullptr && outputs_.mapAtMs && !mapDrawn_; }

  void drawMap() {
    writeMap(host_.world(), host_.now(), outputs_.mapLabeller, *outputs_.map);
    mapDrawn_ = true;
  }

  void apply(const ScenarioEvent& event) {
    take(eventEntry(event.timeMs, describe(event), "scenario"));
    switch (event.kind) {
      case EventKind::keysDown:
      case EventKind::keysUp:
        for (int key : event.keys) host_.setKey(key, event.kind == EventKind::keysDown);
        break;
      case EventKind::movePlayer: host_.world().movePlayer({event.position.x, event.position.y, event.position.z}); break;
      case EventKind::reset: host_.freshStart(); break;
      case EventKind::shutdown: host_.shutdown(); break;
    }
  }

  // Notes the command's thread, and the name it gives itself; only a nameThread is decoded.
  void noteThread(const RecordedCommand& command) {
    threadIds_.insert(command.thread);
    auto seen = threads_.find(command.thread);
    if (seen == threads_.end()) {
      if (threads_.size() == kMostListedThreads) return;
      seen = threads_.emplace(command.thread, std::string()).first;
    }
    if (command.bytes.size() < 2) return;
    const CommandInfo* info = findCommand(static_cast<std::uint16_t>(command.bytes[0] | command.bytes[1] << 8));
    if (info == nullptr || info->id != lumaset::Cmd::nameThread) return;
    DecodedCommand decoded;
    std::string error;
    if (decodeCommand(command.bytes.data(), command.bytes.size(), decoded, error)) seen->second = decoded[0].name.data();
  }

  void take(TraceEntry entry) {
    if (!result_.outputFailure.empty()) return;
    if (outputs_.trace) *outputs_.trace << traceLine(entry) << '\n';
    if (timeline_) timeline_->take(entry);
    if (outputs_.keepEntries) result_.entries.push_back(std::move(entry));
  }

  // The first output that failed stops the run.
  void checkOutputs() {
    if (!result_.outputFailure.empty()) return;
    const int error = errno;
    const std::pair<std::ostream*, const std::string*> outputs[] = {{outputs_.trace, &outputs_.traceName},
                                                                     {outputs_.timeline, &outputs_.timelineName},
                                                                     {outputs_.state, &outputs_.stateName},
                                                                     {outputs_.map, &outputs_.mapName}};
    for (const auto& [stream, name] : outputs)
      if (stream != nullptr && !stream->good()) {
        result_.outputFailure = concat({*name, ": ", error != 0 ? std::strerror(error) : "write failed"});
        return;
      }
  }

  RunResult finish() {
    const std::string sceneFailure = host_.failed() ? std::string() : events_.failure();
    if (host_.failed()) take(eventEntry(host_.now(), concat({"failed: ", host_.failureMessage()}), "host"));
    if (!sceneFailure.empty()) take(eventEntry(host_.now(), concat({"failed: ", sceneFailure}), "scenario"));
    if (timeline_) timeline_->finish();
    if (outputs_.timeline) outputs_.timeline->flush();
    if (outputs_.trace) outputs_.trace->flush();
    if (outputs_.state) writeState(host_, *outputs_.state, result_.warningCount, result_.warnings);
    if (outputs_.map && !mapDrawn_) drawMap();
    checkOutputs();
    result_.endMs = host_.now();
    result_.frameMs = scenario_.options.frameMs;
    for (auto& [id, name] : threads_) result_.threads.push_back({id, name});
    result_.threadIds.assign(threadIds_.begin(), threadIds_.end());
    result_.failed = host_.failed() || !sceneFailure.empty();
    result_.failure = host_.failed() ? host_.failureMessage() : sceneFailure;
    return std::move(result_);
  }

  const Scenario& scenario_;
  SceneEvents& events_;
  const RunOutputs& outputs_;
  std::unique_ptr<TimelineWriter> timeline_;
  RunResult result_;
  std::map<std::int32_t, std::string> threads_;  // the first kMostListedThreads, with their names
  std::set<std::int32_t> threadIds_;             // all of them
  bool mapDrawn_ = false;
  SubstituteHost host_;  // last: it is built with everything above in place, and goes first
};

}  // namespace

RunResult runScenario(const Scenario& scenario, SystemHooks& system, const RunOutputs& outputs) {
  HeldEvents events(scenario.events);
  return runScenario(scenario, events, system, outputs);
}

RunResult runScenario(const Scenario& scenario, SceneEvents& events, SystemHooks& system, const RunOutputs& outputs) {
  return Run(scenario, events, system, outputs).play();
}

}  // namespace records
