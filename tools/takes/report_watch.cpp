#include "tools/takes/report_watch.h"


#include "bridge/report.h"
#include "scenes/scene.h"

namespace takes {
namespace {

constexpr std::string_view kPrefix = LUMASET_REPORT_PREFIX;
constexpr std::string_view kName = "Lumaset ";

// The report of an attachment: "game build X recognised..." or "this game is neither...".
bool isAttachReport(std::string_view said) {
  return said.starts_with("game build ") || said.starts_with("this game is neither");
}

GameState stateOf(std::string_view said) {
  // The nothing-patched text is tested first, so it wins if both texts occur; a report with
  // neither also counts as leftAlone.
  if (said.find(LUMASET_NOTHING_PATCHED) != std::string_view::npos) return GameState::leftAlone;
  return said.find(LUMASET_ALL_PATCHED) != std::string_view::npos ? GameState::patched : GameState::leftAlone;
}

// "Lumaset V: " with any V of digits and dots: the version it names, or "".
std::string_view versionOfAnyLumaset(std::string_view text) {
  if (!text.starts_with(kName)) return {};
  const std::string_view rest = text.substr(kName.size());
  const std::size_t colon = rest.find(": ");
  // The version must be 1 to 16 characters long: "Lumaset 2.1: hi" has its colon at 3 and gives
  // "2.1".
  if (colon == 0 || colon == std::string_view::npos || colon > 16) return {};
  const std::string_view version = rest.substr(0, colon);
  for (char c : version)
    if ((c < '0' || c > '9') && c != '.') return {};
  return version;
}

}  // namespace

std::string_view afterPrefix(std::string_view text) {
  return text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : std::string_view();
}

Heard ReportWatch::hear(std::uint32_t process, std::string_view text) {
  if (text.size() > kMostLineBytes) text = text.substr(0, kMostLineBytes);
  if (!text.starts_with(kName)) return Heard::ignored;
  const std::string_view said = afterPrefix(text);
  if (isAttachReport(said)) {
    if (gameRuns_ && process != game_) return Heard::otherGame;
    game_ = process;
    gameRuns_ = true;
    state_ = stateOf(said);
    report_ = text;
    unannounced_ = 0;
    return Heard::report;
  }
  if (said.empty()) {
    const std::string_view version = versionOfAnyLumaset(text);
    if (!version.empty()) {
      otherVersion_ = version;
      return Heard::otherVersion;
    }
  }
  if (state_ == GameState::notSeen || process != game_) {
    if (state_ == GameState::notSeen) unannounced_ = process;
    return Heard::ignored;
  }
  return Heard::fromTheGame;
}

std::string shownLine(std::string_view text, std::size_t most) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (out.size() >= most) return out.append(" [...]");
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' && i + 1 == text.size()) break;  // the line's own end
    out += scenes::escapedBytes(text.substr(i, 1));
  }
  return out;
}

std::string noReportAdvice(const ReportWatch& watch) {
  // A process heard without its report takes precedence over a foreign version; 0 means none was
  // noted.
  if (watch.unannounced() != 0)
    return scenes::concat({"Lumaset's lines were heard from process ", std::to_string(watch.unannounced()),
                           ", but not its report: the game was started before lumaset-takes. Start lumaset-takes "
                           "first, then the game."});
  if (!watch.otherVersion().empty())
    return scenes::concat({"only Lumaset ", watch.otherVersion(),
                           " was heard; this lumaset-takes plays takes into Lumaset " LUMASET_VERSION " only."});
  return "no report from Lumaset has been heard: is the game running with Lumaset loaded? (Start lumaset-takes "
         "first, then the game.)";
}

}  // namespace takes
