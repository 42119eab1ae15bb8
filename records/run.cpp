// The scenario runner: plays the events between the host's frames and hands on what happened, as
// it happens, to the trace, the timeline and the counts of the summary.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "records/page.h"
#include "records/record.h"
#include "scenes/take_player.h"
#include "scenes/take_recorder.h"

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
  options.trackPaths = outputs.map != nullptr || outputs.page != nullptr;
  return options;
}

// A timed press while it is held: whether the system has read all its keys down in one step.
struct HeldPress {
  ScenarioEvent down;  // a copy: a scene read as it plays keeps no event behind the one it gives
  bool readTogether = false;
  std::uint32_t readAtMs = 0;  // the step whose reads are being gathered
  std::int32_t readBy = -1;
  std::vector<int> readDown;  // of the press's keys, those read down in that step
};

std::string keysOf(const ScenarioEvent& event) {
  std::string keys;
  for (const std::string& name : event.keyNames) keys.append(keys.empty() ? "" : " ").append(name);
  return keys;
}

std::string missedPress(const std::string& file, const ScenarioEvent& down) {
  return concat({file, ":", std::to_string(down.line), ": ", keysOf(down), " was held ", std::to_string(down.pressMs),
                 " ms but never read down", down.keys.size() > 1 ? " together" : ""});
}

// The step's keys as the take's lines name them.
std::string keyNames(const std::vector<int>& keys) {
  std::string names;
  for (int key : keys) names.append(" ").append(keyName(key));
  return names;
}

class Run final : public HostListener {
 public:
  Run(const Scenario& scenario, SceneEvents& events, SystemHooks& system, const RunOutputs& outputs)
      : scenario_(scenario),
        events_(events),
        outputs_(outputs),
        timeline_(outputs.timeline ? std::make_unique<TimelineWriter>(*outputs.timeline, outputs.timelineOptions) : nullptr),
        page_(outputs.page ? std::make_unique<PageRecorder>(outputs.mapLabeller, outputs.pageTitle) : nullptr),
        recorder_(outputs.recordedTake ? std::make_unique<TakeRecorder>() : nullptr),
        take_(scenario.take ? std::make_unique<TakePlayer>(scenario.file, *scenario.take, stage_) : nullptr),
        host_(system, leanOptions(scenario, outputs), this) {
    if (page_) page_->sample(host_);
  }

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
    for (HeldPress& press : presses_) noteRead(press, read);
    if (!outputs_.timelineOptions.keys) return;
    TraceEntry entry = entryOf(TraceEntry::Kind::key, read.timeMs, read.thread);
    entry.virtualKey = read.virtualKey;
    entry.down = read.down;
    take(std::move(entry));
  }

  // Reads are noted for the timeline when asked, and while a timed press is held, to tell whether
  // the system ever read it.
  bool wantsKeyReads() const override { return outputs_.timelineOptions.keys || !presses_.empty(); }
  // Only the timeline, the page's lines and the kept entries show the world's words; the trace
  // has the bytes.
  bool wantsWords() const override { return timeline_ != nullptr || page_ != nullptr || outputs_.keepEntries; }

  // The take hears the line as a debug-output listener in the game does, and answers at once.
  void said(const DebugLine& line) override {
    TraceEntry entry = entryOf(TraceEntry::Kind::said, line.timeMs, line.thread);
    entry.what = line.text;
    take(std::move(entry));
    if (recorder_) recorder_->hear(line.text, host_.now());
    if (take_) play(take_->hear(line.text, host_.now()));
  }

 private:
  bool stopped() const {
    return host_.failed() || !result_.outputFailure.empty() || (take_ && !take_->failure().empty());
  }
  // Whether anything takes the entries: without one the commands are only counted, so that a
  // quiet run builds nothing for each of them.
  bool entriesTaken() const {
    return outputs_.trace != nullptr || timeline_ != nullptr || page_ != nullptr || outputs_.keepEntries;
  }

  // Runs every frame that starts before timeMs. The map, if it is due, is drawn before the first
  // frame that starts at or after its time; the take starts before the first frame at or after its
  // time, and while it runs, its clock moves on after every frame.
  void advanceTo(std::uint32_t timeMs) {
    for (;;) {
      if (mapDue() && host_.now() >= *outputs_.mapAtMs) drawMap();
      moveTake();
      if (host_.now() >= timeMs || stopped()) return;
      std::uint32_t until = host_.now() + std::min(kProgressStepMs, timeMs - host_.now());
      if (mapDue()) until = std::min(until, *outputs_.mapAtMs);
      if (take_ && !take_->started()) until = std::min(until, std::max(scenario_.take->startMs, host_.now() + 1));
      if (take_ && take_->running()) until = host_.now() + 1;
      runUntil(until);
      checkOutputs();
      if (outputs_.progress) outputs_.progress(host_.now(), scenario_.endMs);
    }
  }

  // The page looks at the world after every frame.
  void runUntil(std::uint32_t timeMs) {
    if (!page_) return host_.runUntil(timeMs);
    while (host_.now() < timeMs && !host_.failed()) {
      host_.runFrame();
      page_->sample(host_);
    }
  }

  bool mapDue() const { return outputs_.map != nullptr && outputs_.mapAtMs && !mapDrawn_; }

  void drawMap() {
    writeMap(host_.world(), host_.now(), outputs_.mapLabeller, *outputs_.map);
    mapDrawn_ = true;
  }

  void moveTake() {
    if (!take_ || stopped()) return;
    if (!take_->started() && host_.now() >= scenario_.take->startMs) {
      take(eventEntry(host_.now(), concat({"take from line ", std::to_string(scenario_.take->line)}), "take"));
      play(take_->start(host_.now()));
    }
    if (take_->running()) play(take_->tick(host_.now()));
  }

  // What the take decided, carried out: its keys pressed and released on the host, its steps in
  // the timeline. What it heard stands there already, as the stage's line.
  void play(const TakeActions& actions) {
    for (const TakeAction& action : actions) {
      switch (action.kind) {
        case TakeAction::Kind::keysDown:
        case TakeAction::Kind::keysUp:
          for (int key : action.keys) host_.setKey(key, action.kind == TakeAction::Kind::keysDown);
          if (page_) page_->keys(action.timeMs, action.kind == TakeAction::Kind::keysDown, action.keys);
          takeNote(action, concat({action.kind == TakeAction::Kind::keysDown ? "down" : "up", keyNames(action.keys)}));
          break;
        case TakeAction::Kind::stepStarted:
          if (page_) page_->takeStep(action.timeMs, action.what);
          takeNote(action, concat({action.what, " (line ", std::to_string(action.line), ")"}));
          break;
        case TakeAction::Kind::corrected: takeNote(action, action.what); break;
        case TakeAction::Kind::heard:
        case TakeAction::Kind::stepDone:
        case TakeAction::Kind::heldBack:
        case TakeAction::Kind::wentOn: break;
        case TakeAction::Kind::finished: takeEnded(action, "take done"); break;
        case TakeAction::Kind::stopped: takeEnded(action, concat({"take stopped: ", action.what})); break;
      }
    }
  }

  void takeNote(const TakeAction& action, std::string what) { take(eventEntry(action.timeMs, std::move(what), "take")); }
  void takeEnded(const TakeAction& action, const std::string& what) {
    if (page_) page_->takeStep(action.timeMs, what);
    takeNote(action, what);
  }

  void apply(const ScenarioEvent& event) {
    take(eventEntry(event.timeMs, describe(event), "scenario"));
    if (recorder_) recordHostSide(event);
    switch (event.kind) {
      case EventKind::keysDown:
      case EventKind::keysUp:
        if (event.kind == EventKind::keysUp) releasePress(event);
        for (int key : event.keys) host_.setKey(key, event.kind == EventKind::keysDown);
        if (event.pressMs != 0) presses_.push_back(HeldPress{event, false, 0, -1, {}});
        break;
      case EventKind::movePlayer: host_.world().movePlayer({event.position.x, event.position.y, event.position.z}); break;
      case EventKind::reset: host_.freshStart(); break;
      case EventKind::shutdown: host_.shutdown(); break;
    }
    if (!page_) return;
    if (event.kind == EventKind::keysDown || event.kind == EventKind::keysUp)
      page_->keys(event.timeMs, event.kind == EventKind::keysDown, event.keys);
    page_->sample(host_);
  }

  // The host's side of the scene, as the scene wrote it, so that the recorded take rehearses:
  // the deeds replace the keys.
  void recordHostSide(const ScenarioEvent& event) {
    const std::string at = concat({"at ", std::to_string(event.timeMs), " "});
    const Point& p = event.position;
    switch (event.kind) {
      case EventKind::movePlayer:
        return recorder_->keepTimedLine(
            concat({at, "player ", formatNumber(p.x), " ", formatNumber(p.y), " ", formatNumber(p.z)}), event.timeMs);
      case EventKind::reset: return recorder_->keepTimedLine(at + "reset", event.timeMs);
      case EventKind::shutdown: return recorder_->keepTimedLine(at + "shutdown", event.timeMs);
      case EventKind::keysDown:
      case EventKind::keysUp: return;
    }
  }

  // Keys read down in one step of one thread count together.
  static void noteRead(HeldPress& press, const KeyRead& read) {
    if (press.readTogether) return;
    if (read.timeMs != press.readAtMs || read.thread != press.readBy) {
      press.readAtMs = read.timeMs;
      press.readBy = read.thread;
      press.readDown.clear();
    }
    const std::vector<int>& keys = press.down.keys;
    if (!read.down || std::find(keys.begin(), keys.end(), read.virtualKey) == keys.end()) return;
    if (std::find(press.readDown.begin(), press.readDown.end(), read.virtualKey) == press.readDown.end())
      press.readDown.push_back(read.virtualKey);
    press.readTogether = std::all_of(keys.begin(), keys.end(), [&](int key) {
      return std::find(press.readDown.begin(), press.readDown.end(), key) != press.readDown.end();
    });
  }

  // The end of a timed press: a warning when its keys were never read down together.
  void releasePress(const ScenarioEvent& up) {
    const auto held = std::find_if(presses_.begin(), presses_.end(), [&](const HeldPress& p) { return p.down.line == up.line; });
    if (held == presses_.end()) return;
    if (!held->readTogether) {
      std::string warning = missedPress(scenario_.file, held->down);
      // The simulator's own judgement, which names the scene's file: the timeline shows it, the
      // trace (what the host did) does not.
      noteInTimeline(eventEntry(up.timeMs, concat({"WARNING: ", warning}), "scenario"));
      if (result_.missedPresses.size() < kMostListedWarnings) result_.missedPresses.push_back(std::move(warning));
      ++result_.missedPressCount;
    }
    presses_.erase(held);
  }

  // A take still running when the run ends stops there, its keys released.
  void endTake() {
    if (!take_) return;
    result_.hadTake = true;
    if (take_->running()) play(take_->abort(host_.now(), "the run ended before the step was done"));
    if (!take_->started() && !host_.failed())
      result_.takeFailure = concat({scenario_.file, ":", std::to_string(scenario_.take->line), ": the take never started"});
    result_.takeFinished = take_->finished();
    if (!take_->failure().empty()) result_.takeFailure = take_->failure();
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

  void noteInTimeline(TraceEntry entry) {
    if (!result_.outputFailure.empty()) return;
    if (timeline_) timeline_->take(entry);
    if (outputs_.keepEntries) result_.entries.push_back(std::move(entry));
  }

  void take(TraceEntry entry) {
    if (!result_.outputFailure.empty()) return;
    if (page_) page_->take(entry);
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
                                                                     {outputs_.map, &outputs_.mapName},
                                                                     {outputs_.page, &outputs_.pageName},
                                                                     {outputs_.recordedTake, &outputs_.recordedTakeName}};
    for (const auto& [stream, name] : outputs)
      if (stream != nullptr && !stream->good()) {
        result_.outputFailure = concat({*name, ": ", error != 0 ? std::strerror(error) : "write failed"});
        return;
      }
  }

  RunResult finish() {
    endTake();
    const std::string sceneFailure = host_.failed() ? std::string() : events_.failure();
    if (host_.failed()) take(eventEntry(host_.now(), concat({"failed: ", host_.failureMessage()}), "host"));
    if (!sceneFailure.empty()) take(eventEntry(host_.now(), concat({"failed: ", sceneFailure}), "scenario"));
    if (timeline_) timeline_->finish();
    if (outputs_.timeline) outputs_.timeline->flush();
    if (outputs_.trace) outputs_.trace->flush();
    if (outputs_.state) writeState(host_, *outputs_.state, result_.warningCount, result_.warnings);
    if (outputs_.map && !mapDrawn_) drawMap();
    if (page_) {
      page_->write(host_, *outputs_.page);
      outputs_.page->flush();
    }
    if (recorder_) {
      *outputs_.recordedTake << recorder_->file(outputs_.recordedTakeComment);
      outputs_.recordedTake->flush();
    }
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
  std::unique_ptr<PageRecorder> page_;
  RunResult result_;
  std::map<std::int32_t, std::string> threads_;  // the first kMostListedThreads, with their names
  std::set<std::int32_t> threadIds_;             // all of them
  bool mapDrawn_ = false;
  StageView stage_;  // what the stage's lines tell, heard from the start of the run
  std::unique_ptr<TakeRecorder> recorder_;
  std::unique_ptr<TakePlayer> take_;
  std::vector<HeldPress> presses_;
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
