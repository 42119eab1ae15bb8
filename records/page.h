#pragma once
// The page of a run: one self-contained HTML file (records/page.js and records/page.css inside
// it, with the run's data) that shows the stage over time: the map, a time scrubber and the lanes,
// and the timeline lines around whatever is clicked.
//
// The recorder is handed every entry of the run and looks at the world after every frame and
// every scenario event; what it keeps grows with what changes, not with the frames.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keys.h"
#include "records/record.h"

namespace records {

// The chords of the stage's main loop that open a menu, and the menu's name as the menus lane
// says it. (The stage's table holds the handlers; the tests check this list against it.)
struct MenuChord {
  lumaset::Key modifier, key;
  const char* menu;
};
std::span<const MenuChord> menuChords();

// How long the chords lane shows a chord after the stage acted on it: a chord held on acts again
// every pass, so it stays shown.
inline constexpr std::uint32_t kChordShownMs = 1000;

class PageRecorder {
 public:
  PageRecorder(MapLabeller labeller, std::string title);
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;
  // Every entry of the run, key reads included.
  void take(const TraceEntry& entry);
  // The keys of the scenario went down or up.
  void keys(const ScenarioEvent& event);
  // A step of the take that plays, in its own words, for the takes lane; "none" between takes.
  void takeStep(std::uint32_t timeMs, const std::string& step) { lanes_["takes"].set(timeMs, step); }
  // After each frame and each event: what the world shows now.
  void sample(const SubstituteHost& host);
  void write(const SubstituteHost& host, std::ostream& out) const;

 private:
  struct Track;
  struct Lane {
    std::vector<std::pair<std::uint32_t, std::string>> changes;
    void set(std::uint32_t timeMs, const std::string& value);
  };
  struct Reads {  // one script thread's key reads since its last command
    std::vector<int> down;
    bool any = false, lastDown = false;
  };

  void sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present, substitute::Vec3 at,
                    const std::string& name, std::uint32_t now);
  void keyRead(const TraceEntry& entry);
  void commandBy(const TraceEntry& entry);
  void chordActed(std::uint32_t timeMs, const std::vector<int>& keys);
  std::string menuNow(const substitute::WorldModel& world) const;
  std::uint32_t line(const TraceEntry& entry);

  MapLabeller labeller_;
  std::string title_;
  std::map<std::string, Track*> tracks_;  // by id, owned by tracksOwned_
  std::vector<std::unique_ptr<Track>> tracksOwned_;
  std::map<std::string, Lane> lanes_;
  std::vector<int> held_;  // the scenario's keys down, in the order they went down
  std::map<std::int32_t, Reads> reads_;
  std::uint32_t chordShownUntil_ = 0;
  bool chordShown_ = false;
  // The menu the stage has open: its name ("" when none has been opened since the last key of the
  // main loop), whether it is open now, and the model its last preview showed.
  std::string menu_;
  bool menuOpen_ = false;
  std::int32_t menuThread_ = 0, menuModel_ = 0;
  std::optional<std::int32_t> menuHour_;
  std::unordered_map<std::string, std::uint32_t> lineIndex_;
  std::vector<std::string> lineTexts_;
  std::vector<std::uint32_t> lineTimes_, lineTextOf_;
};

}  // namespace records
