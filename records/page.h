#pragma once
// The page of a run: one self-contained HTML file (records/page.js and records/page.css inside
// it, with the run's data) that shows the stage over time: the map, a time ruler with the lanes,
// and the timeline lines around whatever is clicked.
//
// The recorder is handed every entry of the run and looks at the world after every frame and
// every scenario event; what it keeps grows with what changes, not with the frames. The chords
// and menus lanes come from the stage's own lines (stage/stage_lines.h), the rest from the world.
// The lines it carries are the folded timeline's, so that an idle hour weighs what its story
// does, not what its polls do.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "scenes/stage_line_reader.h"
#include "records/record.h"

namespace records {

// How long the chords lane shows a chord after the stage acted on it: a chord held on acts again
// every pass, so it stays shown.
inline constexpr std::uint32_t kChordShownMs = 1000;

// The page's lanes, in its order: X(id, title, colour). Each lane's words are said in page.js;
// its colour marks its items.
#define LUMASET_PAGE_LANES(X)                  \
  X(keys, "keys held", "#4a7fd4")              \
  X(chords, "chords acted", "#e08a1e")         \
  X(menus, "menu", "#2f9e62")                  \
  X(texts, "texts on screen", "#8a5ad6")       \
  X(fades, "fade", "#555555")                  \
  X(clock, "clock", "#c2a200")                 \
  X(weather, "weather", "#1aa3b8")             \
  X(takes, "take steps", "#c23b7a")            \
  X(runs, "runs", "#8c5a2b")

enum class PageLane : std::uint8_t {
#define LUMASET_PAGE_LANE_ID(id, title, colour) id,
  LUMASET_PAGE_LANES(LUMASET_PAGE_LANE_ID)
#undef LUMASET_PAGE_LANE_ID
};

struct PageLaneRow {
  const char* lane;
  const char* title;
  const char* colour;
};
inline constexpr PageLaneRow kPageLanes[] = {
#define LUMASET_PAGE_LANE_ROW(id, title, colour) {#id, title, colour},
    LUMASET_PAGE_LANES(LUMASET_PAGE_LANE_ROW)
#undef LUMASET_PAGE_LANE_ROW
};
inline constexpr std::size_t kPageLaneCount = std::size(kPageLanes);
static_assert(static_cast<std::size_t>(PageLane::runs) + 1 == kPageLaneCount);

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
  void takeStep(std::uint32_t timeMs, const std::string& step);
  // The host started its scripts afresh: the world of the run before is gone, its handles are
  // dealt again, so what stands after it is another run's.
  void freshStart(std::uint32_t timeMs);
  // After each frame and each event: what the world shows now.
  void sample(const SubstituteHost& host);
  // Writes the page; the recorder takes nothing more.
  void write(const SubstituteHost& host, std::ostream& out);

 private:
  struct Track;
  // A line of the folded timeline that caused a change: its time and its words.
  struct Cause {
    std::uint32_t timeMs = 0;
    std::string text;
  };
  struct Lane {
    struct Change {
      std::uint32_t timeMs;
      std::string value;
      std::optional<Cause> cause;
    };
    std::vector<Change> changes;
    void set(std::uint32_t timeMs, const std::string& value, const std::optional<Cause>& cause = std::nullopt);
  };

  Lane& lane(PageLane id) { return lanes_[static_cast<std::size_t>(id)]; }
  // The line that caused the lane's latest change, when it came since the last look at the world.
  std::optional<Cause> causeOf(PageLane id) const;
  void noteCause(PageLane id, const TraceEntry& entry);
  void noteCauses(const TraceEntry& entry);
  void sampleEntity(const std::string& id, const char* kind, std::int32_t handle, bool present, substitute::Vec3 at,
                    const std::string& name, std::uint32_t now);
  void stageSaid(const TraceEntry& entry, const scenes::StageLine& said);

  MapLabeller labeller_;
  std::string title_;
  unsigned run_ = 1;  // counts the fresh starts
  std::map<std::string, Track*> tracks_;  // by run and id, owned by tracksOwned_
  std::vector<std::unique_ptr<Track>> tracksOwned_;
  std::array<Lane, kPageLaneCount> lanes_;
  std::array<std::optional<Cause>, kPageLaneCount> causes_;
  std::uint32_t lastSampleMs_ = 0;
  std::vector<int> held_;  // the scenario's keys down, in the order they went down
  std::uint32_t chordShownUntil_ = 0;
  bool chordShown_ = false;
  // The stage's open menu and what it shows ("car menu: model 131"), as its last line said; "" when
  // none is open.
  std::string menu_;
  std::int32_t menuThread_ = 0;
  // The folded timeline, written as the run goes and cut into lines at the end.
  std::ostringstream folded_;
  std::unique_ptr<TimelineWriter> timeline_;
};

}  // namespace records
