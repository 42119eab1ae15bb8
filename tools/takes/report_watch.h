#pragma once
// What lumaset-takes.exe makes of the debug output it hears. Every process of the desktop may say
// anything there, so nothing heard is trusted: a line counts only when it begins with the
// system's name ("Lumaset ") and comes from the game, the process that said the DLL's report of its
// attachment. While that process runs, a report from any other is named and ignored; once it has
// ended (the watcher is told so), the next report names the game anew. Everything else is
// ignored, and no line, however long or strange, is more than a line to show.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace takes {

// The longest line kept from the debug output: the DBWIN buffer's room for text.
inline constexpr std::size_t kMostLineBytes = 4096 - sizeof(std::uint32_t);

enum class Heard {
  ignored,       // another process's, or no line of the system's
  report,        // the DLL's report of its attachment: the game is found (or found again)
  otherGame,     // a report from another process while the game still runs: not the game
  otherVersion,  // the report of a Lumaset of another version: its lines are not read
  fromTheGame,   // one more line of the system's from the game (a stage line, a later report)
};

// Where the game stands, as far as its report tells.
enum class GameState {
  notSeen,      // no report yet: the game is not running with Lumaset loaded, or started first
  patched,      // the report says the build was recognised and patched: takes may play
  leftAlone,    // the report says nothing was patched: the stage will never run
};

class ReportWatch {
 public:
  Heard hear(std::uint32_t process, std::string_view text);

  // The game's process has ended: the next report, from whichever process, is the game's.
  void gameEnded() { gameRuns_ = false; }

  GameState state() const { return state_; }
  bool gameRuns() const { return gameRuns_; }
  std::uint32_t gameProcess() const { return game_; }
  const std::string& report() const { return report_; }
  // A process that said Lumaset lines without a report first (the game was started before this
  // program), or 0.
  std::uint32_t unannounced() const { return unannounced_; }
  // The version a line of another Lumaset named, or "".
  const std::string& otherVersion() const { return otherVersion_; }

 private:
  GameState state_ = GameState::notSeen;
  std::uint32_t game_ = 0;
  bool gameRuns_ = false;
  std::uint32_t unannounced_ = 0;
  std::string report_;
  std::string otherVersion_;
};

// The text after the report's prefix ("Lumaset 2.2: "), or "" when the line has none.
std::string_view afterPrefix(std::string_view text);

// A line made safe to show on a console: control characters and bytes of no printable ASCII as
// \xNN escapes, and at most `most` bytes of it, marked as cut.
std::string shownLine(std::string_view text, std::size_t most = 300);

// What to say when no report has been heard: that the game may not be running with Lumaset, or,
// when its lines were heard without a report, that it was started before this program.
std::string noReportAdvice(const ReportWatch& watch);

}  // namespace takes
