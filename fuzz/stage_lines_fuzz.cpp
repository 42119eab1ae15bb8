// The reader of the stage's lines and the take player, with arbitrary debug output: the reader
// never faults, a line it accepts reads back the same from its own description, and the player
// that hears the lines never faults and holds no key once it is stopped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scenes/take_player.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// A take that uses every kind of step.
const scenes::Take& take() {
  static const scenes::Take parsed = *scenes::parseScenario(
      "at 0 take\ntap SPACE\nready\nchord INSERT 1\ntap PRIOR 2 within 500\ntap BACK\nchord INSERT 5\npick 131\n"
      "chord LSHIFT Q\npause 100\ndoor 22\n"
      "run 1000\n", "fuzz.scn").scenario.take;
  return parsed;
}

void checkRead(std::string_view line) {
  const std::optional<scenes::StageLine> read = scenes::readStageLine(line);
  if (!read) return;
  const std::string again = scenes::concat({lumaset::stage_lines::kPrefix, scenes::describeStageLine(*read)});
  const std::optional<scenes::StageLine> reread = scenes::readStageLine(again);
  require(reread.has_value() && scenes::describeStageLine(*reread) == scenes::describeStageLine(*read));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  scenes::StageView view;
  scenes::TakePlayer player("fuzz.scn", take(), view);
  player.start(0);
  std::uint32_t now = 0;
  std::size_t lines = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    checkRead(line);
    now += 40;
    player.hear(line, now);
    // Now and then the game's window leaves the front for a while.
    if (++lines % 7 == 0) player.holdBack(now, "the window");
    if (lines % 7 == 3) player.goOn(now);
    player.tick(now);
    start = end + 1;
  }
  player.abort(now, "the end of the input");
  require(player.held().empty() && !player.running());
  return 0;
}
