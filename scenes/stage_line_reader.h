#pragma once
// The one reader of the stage's lines (their format: stage/stage_lines.h), for every program that
// listens to the system's debug output: the simulator, and lumaset-takes.exe in the game.
//
// Use: hand it every line the debug output gives, whoever wrote it:
//   if (const std::optional<scenes::StageLine> line = scenes::readStageLine(text)) ...
// It treats the text as untrusted: a line without the stage's prefix (another program's, or the
// system's report) and a line of the stage's prefix that does not keep to its format give nothing;
// no text makes it fail, however long or whatever bytes it holds. isSystemLine tells the report's
// lines apart from other programs' for a listener that shows them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stage/stage_lines.h"

namespace scenes {

struct StageLine {
  lumaset::stage_lines::Deed deed = lumaset::stage_lines::Deed::chord;
  // chord, section: the two keys' virtual-key codes, in the order the line names them.
  int first = 0, second = 0;
  // menu: which menu, what it did and what it shows now (a number, or a model's name).
  lumaset::stage_lines::Menu menu = lumaset::stage_lines::Menu::time;
  lumaset::stage_lines::Move move = lumaset::stage_lines::Move::open;
  std::string value;
  // door: which door (1 to 22), and whether the player went in.
  std::size_t door = 0;
  bool in = false;
  // stage: where the stage thread stands (begun, ready for chords, ended).
  lumaset::stage_lines::Stage stage = lumaset::stage_lines::Stage::begins;
};

// The stage's line, or nothing for any other text. A trailing line end ("\n", "\r\n") is allowed.
std::optional<StageLine> readStageLine(std::string_view text);
// True when the text begins as every line of the system does ("Lumaset "), the report's too.
bool isSystemLine(std::string_view text);
// The line in the words the players show it, without the prefix: "chord INSERT 1",
// "menu actor up 4", "door 22 in".
std::string describeStageLine(const StageLine& line);

}  // namespace scenes
