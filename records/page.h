#pragma once
// The page of a run: one self-contained HTML file (records/page.js and records/page.css inside
// it, with the run's data) that shows the stage over time: the map, a time scrubber and the lanes,
// and the timeline lines around whatever is clicked.
//
// The recorder is handed every entry of the run and looks at the world after every frame and
// every scenario event; what it keeps grows with what changes, not with the frames. The chords
// and menus lanes come from the stage's own lines (stage/stage_lines.h), the rest from the world.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keys.h"
#include "scenes/stage_line_reader.h"
#include "records/record.h"

namespace records {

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
  // Keys went down or up: the scenario's or the take's.
  void keys(std::uint32_t timeMs, bool down, const std::vector<int>& keys);
  // A step of the take that plays, in its own words, for the takes lane: "none" until the take
  // starts, then each step as it starts, and at its end "take done" or "take stopped: WHY".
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

  void sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present, substitute::Vec3 at,
                    const std::string& name, std::uint32_t now);
  void stageSaid(const TraceEntry& entry, const scenes::StageLine& said);
  std::uint32_t line(const TraceEntry& entry);

  MapLabeller labeller_;
  std::string title_;
  std::map<std::string, Track*> tracks_;  // by id, owned by tracksOwned_
  std::vector<std::unique_ptr<Track>> tracksOwned_;
  std::map<std::string, Lane> lanes_;
  std::vector<int> held_;  // the scenario's keys down, in the order they went down
  std::uint32_t chordShownUntil_ = 0;
  bool chordShown_ = false;
  // The stage's open menu and what it shows ("car menu: model 131"), as its last line said; "" when
  // none is open.
  std::string menu_;
  std::int32_t menuThread_ = 0;
  std::unordered_map<std::string, std::uint32_t> lineIndex_;
  std::vector<std::string> lineTexts_;
  std::vector<std::uint32_t> lineTimes_, lineTextOf_;
};

}  // namespace records
