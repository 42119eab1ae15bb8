#pragma once
// The stage on the substitute host, driven by scripted keys from its main loop on, and the check
// of the commands its thread issued against a list written by hand.
//
// A stage line is a command by its name with its arguments: integers and floats as numbers,
// names in quotes, and each variable as the handle it held. The three results of an offset
// position are left out. Expected lists name handles instead of numbers: "{g2p1}" is the handle
// known as g2p1, "{+preview}" takes whatever handle stands there and calls it preview from then
// on. Known from the start: the twelve prepared actor slots g1p1, g2p1, g2p2, g3p1, g3p2, g3p3,
// g4p1, g4p2, g4p3, g4p4, dummy and spare, the two car slots car1 and car2, the player and the
// player's actor, me.
//
// Models load at once (model-load-frames 0), so a creation is its request, the load, one test
// and the create command, with no wait between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/scheduler.h"
#include "platform/keys.h"
#include "stage/car_menu_table.h"
#include "stage/main_loop_table.h"
#include "substitute/native_system.h"
#include "records/record.h"
#include "substitute/substitute_host.h"
#include "substitute/wire.h"

namespace stage_testing {

using Lines = std::vector<std::string>;
using lumaset::Key;

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Lines repeat(const std::string& line, std::size_t times) { return Lines(times, line); }
inline Lines zeroWaits(std::size_t times) { return repeat("wait(0)", times); }

// Where the tests stand the player once the stage's main loop runs; the stage has turned the
// player to heading 90, so (0, 3, 0) from the player's actor is 3 units towards -x.
constexpr substitute::Vec3 kPlayerAt{100.0f, 200.0f, 10.0f};

// A model requested, loaded and found loaded at once.
inline Lines modelWait(std::int32_t model) {
  const std::string m = std::to_string(model);
  return {"requestModel(" + m + ")", "loadRequestedModels()", "isModelLoaded(" + m + ")"};
}

// Actor::create with actor type 4 at the spot beside the player, binding the new handle.
inline Lines createsActor(std::int32_t model, const std::string& bind, const std::string& at = "97, 200, 10") {
  return modelWait(model) + Lines{"createActor(4, " + std::to_string(model) + ", " + at + ", {+" + bind + "})"};
}

inline std::string besidePlayer() { return "getPlayerOffsetPosition({me}, 0, 3, 0)"; }

// The 45 spot tests of the building entrances, in the door list's order: each door's entrance
// test, then its exit test (door 18 has two). A pass that reaches them issues them all when none
// counts, and otherwise those up to the first that counts.
inline Lines doorTests() {
  return {
      "isInArea02B3({player}, 399, -474.5, 11, 394.3, -470.8, 14.5, 3.5, 0)",      // 1
      "isInArea02B3({player}, 399.3, -472.9, 11, 394.8, -469.3, 14.5, 3.5, 0)",
      "isInArea02B3({player}, 222, -1274, 11, 229, -1280.7, 14, 3.5, 0)",          // 2
      "isInArea02B3({player}, 235, -1274, 11, 227.5, -1280.7, 16, 3.5, 0)",
      "isNearPoint00F5({player}, -830.9, 1312.4, 10.5, 2.5, 2.5, 2.5, 0)",          // 3
      "isNearPoint00F5({player}, -811.7, 1354.2, 66.4, 2.5, 2.5, 2.5, 0)",
      "isNearPoint00F5({player}, 491, -77.7, 10.4, 1.5, 1.5, 3, 0)",                // 4
      "isNearPoint00F5({player}, 488.6, -75.4, 10.4, 1.5, 1.5, 3, 0)",
      "isNearPoint00F5({player}, -896.5, -341, 13.4, 1.4, 1.4, 3, 0)",              // 5
      "isNearPoint00F5({player}, -900, -340.9, 13.4, 1.5, 1.5, 3, 0)",
      "isNearPoint00F5({player}, 95.3, -1468.3, 9.5, 1.5, 1.5, 3, 0)",              // 6
      "isNearPoint00F5({player}, 92.23, -1463.1, 9.5, 1.5, 1.5, 3, 0)",
      "isNearPoint00F5({player}, -1170, -609, 11, 1.5, 1.5, 3, 0)",                 // 7
      "isNearPoint00F5({player}, -1170, -606.5, 11, 1.5, 1.5, 3, 0)",
      "isInArea02B3({player}, -382, -558.5, 18.537, -375, -554.5, 24.537, 3.5, 0)", // 8
      "isInArea02B3({player}, -382, -554.5, 18.537, -375, -550.5, 24.537, 3.5, 0)",
      "isInArea02B3({player}, -340.402, -579.221, 34.52, -331.269, -568.389, 38.113, 3.5, 0)",  // 9
      "isNearPoint00F5({player}, -330.1, -578.9, 34.5, 2, 2, 3, 0)",
      "isNearPoint00F5({player}, -354, -580.6, 11, 1.5, 1.5, 3, 0)",                // 10
      "isNearPoint00F5({player}, -346.3, -578.8, 10.6, 1.5, 1.5, 3, 0)",
      "isNearPoint00F5({player}, 448.8, 999.9, 18.4, 3.5, 3.5, 3, 0)",              // 11
      "isNearPoint00F5({player}, 448.8, 999.9, 18.4, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, 380.1, 999, 19.4, 3.5, 3.5, 3, 0)",                // 12
      "isNearPoint00F5({player}, 380.1, 999, 19.4, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, 353.3, 1124.5, 19.4, 3.2, 3.2, 3, 0)",             // 13
      "isNearPoint00F5({player}, 353.3, 1124.5, 19.4, 3.2, 3.2, 3, 0)",
      "isNearPoint00F5({player}, 367.8, 1210.3, 26, 2.7, 2.7, 3, 0)",               // 14
      "isNearPoint00F5({player}, 367.8, 1210.3, 26, 2.7, 2.7, 3, 0)",
      "isNearPoint00F5({player}, 380.6, 1253.5, 17.5, 3.5, 3.5, 3, 0)",             // 15
      "isNearPoint00F5({player}, 380.6, 1253.5, 17.5, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, 448, 1253, 19.2, 3, 3, 3, 0)",                     // 16
      "isNearPoint00F5({player}, 448, 1253, 19.2, 3, 3, 3, 0)",
      "isNearPoint00F5({player}, 474.5, 1124, 19.3, 3.5, 3.5, 3, 0)",               // 17
      "isNearPoint00F5({player}, 474.5, 1124, 19.3, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, -893.97, 1054.52, 15.67, 1.5, 1.5, 1.5, 0)",       // 18
      "isNearPoint00F5({player}, -901.6, 1061.25, 11.09, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, -947.94, 1083.76, 11.09, 3.5, 3.5, 3, 0)",
      "isNearPoint00F5({player}, 26.5, -1328.47, 13, 1.5, 1.5, 1.5, 0)",            // 19
      "isNearPoint00F5({player}, 26.73, -1329.8, 13, 1.5, 1.5, 1.5, 0)",
      "isNearPoint00F5({player}, -597.46, 652.02, 11.26, 1, 1, 1, 0)",              // 20
      "isNearPoint00F5({player}, -597.26, 650.8, 11.68, 1, 1, 1, 0)",
      "isNearPoint00F5({player}, -667.85, 1211.9, 11, 1.5, 1.5, 3, 0)",             // 21
      "isNearPoint00F5({player}, -667.85, 1217.8, 11, 1.5, 1.5, 3, 0)",
      "isNearPoint00F5({player}, -962.73, 146.11, 9.4, 1.5, 1.5, 3, 0)",            // 22
      "isNearPoint00F5({player}, -962.57, 146.97, 9.4, 1.5, 1.5, 1.5, 0)",
  };
}

inline std::string renderLine(const substitute::RecordedCommand& command) {
  substitute::DecodedCommand decoded;
  std::string error;
  if (!substitute::decodeCommand(command.bytes.data(), command.bytes.size(), decoded, error)) return "?" + error;
  const bool offset = decoded.info->format == "vfffvvv";
  std::ostringstream out;
  out << decoded.info->name << '(';
  std::size_t variable = 0;
  const char* separator = "";
  for (std::size_t i = 0; i < decoded.count; ++i) {
    const substitute::Param& p = decoded[i];
    if (p.letter == 'z') continue;
    if (p.letter == 'v' && offset && variable > 0) break;  // the results
    out << separator;
    separator = ", ";
    switch (p.letter) {
      case 'i': out << p.integer; break;
      case 'f': out << scenes::formatNumber(p.real); break;
      case 's': out << '"' << p.name.data() << '"'; break;
      case 'v': out << command.variables.at(variable++); break;
      default: break;
    }
  }
  out << ')';
  return out.str();
}

// The keys the stage's host reads, for a test that asks before the host starts: each read with
// the number of commands the host had kept before it, so that a read falls between two commands.
class KeyReadLog : public substitute::HostListener {
 public:
  struct Read {
    std::size_t afterCommands;
    std::int32_t thread;
    int virtualKey;
    bool down;
  };
  void command(const substitute::RecordedCommand&) override { ++commands_; }
  void event(const substitute::HostEvent&) override {}
  void keyRead(const substitute::KeyRead& read) override {
    reads.push_back({commands_, read.thread, read.virtualKey, read.down});
  }
  bool wantsKeyReads() const override { return wanted; }

  bool wanted = false;
  std::vector<Read> reads;

 private:
  std::size_t commands_ = 0;
};

class StageTest : public ::testing::Test {
 protected:
  // Built natively only: under Windows the system reads the real keyboard.
  void TearDown() override { host.reset(); }

  // Starts the host, walks into the stage marker with SPACE held to skip the mini-tutorial at its
  // first test, and runs until the stage is at its first loop top; then lets go of SPACE and
  // stands the player at kPlayerAt.
  void enterMainLoop() {
    host = std::make_unique<substitute::SubstituteHost>(system, substitute::HostOptions{20, 0}, &keyReads);
    host->runUntil(30000);
    host->setKey(lumaset::virtualKey(Key::space), true);
    host->world().movePlayer({2.47f, 962.943f, 9.973f});
    const std::size_t walkIn = mark();
    runUntilStage("showMessage(\"!SENTI\", 5000, 1)", walkIn);
    runToLoopTop();
    host->setKey(lumaset::virtualKey(Key::space), false);
    learnPreparedSlots(firstStage("showMessage(\"!SENTI\"", walkIn));
    names["player"] = std::to_string(host->world().player().handle);
    names["me"] = std::to_string(host->world().player().actorHandle);
    host->world().movePlayer(kPlayerAt);
  }

  std::int32_t stageThread() const { return lumaset::threadList.next->id; }

  // Everything the stage thread issued from command index `from` on.
  Lines stageLines(std::size_t from) const {
    Lines lines;
    const auto& all = host->commands();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].thread == stageThread()) lines.push_back(renderLine(all[i]));
    return lines;
  }

  std::size_t mark() const { return host->commands().size(); }

  // The keys the stage thread read after command `after` and before command `before` (indices
  // of the host's commands), each as its name and "down" or "up".
  Lines stageKeyReads(std::size_t after, std::size_t before) const {
    Lines read;
    for (const KeyReadLog::Read& r : keyReads.reads) {
      if (r.thread != stageThread() || r.afterCommands <= after || r.afterCommands > before) continue;
      read.push_back(std::string(lumaset::keyName(static_cast<Key>(r.virtualKey))) + (r.down ? " down" : " up"));
    }
    return read;
  }

  void down(std::initializer_list<Key> keys) {
    for (Key key : keys) host->setKey(lumaset::virtualKey(key), true);
  }
  void up(std::initializer_list<Key> keys) {
    for (Key key : keys) host->setKey(lumaset::virtualKey(key), false);
  }
  // A chord of the tables (chordOf, kNextWeatherChord), with more keys held beside it.
  void down(lumaset::Chord chord, std::initializer_list<Key> also = {}) {
    down({chord.first, chord.second});
    down(also);
  }
  void up(lumaset::Chord chord, std::initializer_list<Key> also = {}) {
    up({chord.first, chord.second});
    up(also);
  }
  void upAll() {
    for (const lumaset::KeyRow& row : lumaset::keyTable) host->setKey(lumaset::virtualKey(row.key), false);
  }

  // Runs frame by frame until the stage thread has issued, since `from`, `count` lines that begin
  // with `prefix`. Fails after a minute of virtual time.
  void runUntilStage(std::string_view prefix, std::size_t from, std::size_t count = 1) {
    const std::uint32_t limit = host->now() + 60000;
    std::size_t seen = from, found = 0;
    for (;;) {
      const auto& all = host->commands();
      for (; seen < all.size(); ++seen)
        if (all[seen].thread == stageThread() && renderLine(all[seen]).rfind(prefix, 0) == 0) ++found;
      if (found >= count) return;
      ASSERT_LT(host->now(), limit) << "the stage never issued " << count << " times " << prefix;
      host->runFrame();
    }
  }
  void runUntilStage(std::string_view prefix) { runUntilStage(prefix, mark()); }

  // Runs until the stage has ended its pass and waits at its loop top.
  void runToLoopTop() { runUntilStage("wait(250)"); }

  // The keys held from now until the stage has issued `count` lines beginning with `prefix`.
  void holdUntil(std::initializer_list<Key> keys, std::string_view prefix, std::size_t count = 1) {
    const std::size_t from = mark();
    down(keys);
    runUntilStage(prefix, from, count);
    up(keys);
  }

  void holdUntil(lumaset::Chord chord, std::initializer_list<Key> also, std::string_view prefix, std::size_t count = 1) {
    const std::size_t from = mark();
    down(chord, also);
    runUntilStage(prefix, from, count);
    up(chord, also);
  }
  void holdUntil(lumaset::Chord chord, std::string_view prefix, std::size_t count = 1) { holdUntil(chord, {}, prefix, count); }

  // Holds the chord from the loop top until the pass that read it has ended.
  void chordForOnePass(std::initializer_list<Key> keys) { holdUntil(keys, "wait(250)"); }
  void chordForOnePass(lumaset::Chord chord, std::initializer_list<Key> also = {}) { holdUntil(chord, also, "wait(250)"); }

  // The stage's lines since `from` against the expected ones; a difference is reported with the
  // first line that differs and the lines around it.
  void expectStage(std::size_t from, const Lines& expected) {
    const Lines actual = stageLines(from);
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
      const std::string* want = i < expected.size() ? &expected[i] : nullptr;
      const std::string* got = i < actual.size() ? &actual[i] : nullptr;
      std::string why;
      if (want != nullptr && got != nullptr && matches(*want, *got, why)) continue;
      ADD_FAILURE() << "stage line " << i << ": expected " << (want ? *want : "(nothing)") << "\n              got "
                    << (got ? *got : "(nothing)") << (why.empty() ? "" : "\n  " + why) << "\n"
                    << around(actual, i);
      return;
    }
  }

  // The lines since `from` that begin with prefix, in order.
  Lines stageLinesStartingWith(std::size_t from, std::string_view prefix) const {
    Lines found;
    for (const std::string& line : stageLines(from))
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

  std::string handle(const std::string& name) const { return names.at(name); }

  // Calls the handle in the last variable of the stage's latest line that begins with prefix
  // (the new handle of a creation) by the given name.
  void nameLatest(const std::string& name, std::string_view prefix) {
    const auto& all = host->commands();
    for (std::size_t i = all.size(); i-- > 0;) {
      if (all[i].thread != stageThread() || renderLine(all[i]).rfind(prefix, 0) != 0) continue;
      names[name] = std::to_string(all[i].variables.back());
      return;
    }
    ADD_FAILURE() << "the stage issued no " << prefix;
  }

  // Casts group g (1 to 4) through its model menu, each ped on the menu's first model, and names
  // the new peds g<g>p1 and on, in the order they were confirmed.
  void castGroup(int g) {
    const std::vector<std::int32_t> before = liveHandles(host->world().actors());
    holdUntil(lumaset::chordOf<lumaset::createActorGroup>(g), "orderPlayer020F");
    for (int p = 1; p <= g; ++p) holdUntil({Key::back}, "orderPlayer020F");
    runToLoopTop();
    int p = 0;
    for (std::int32_t h : liveHandles(host->world().actors())) {
      if (std::find(before.begin(), before.end(), h) != before.end()) continue;
      std::ostringstream name;
      name << 'g' << g << 'p' << ++p;
      names[name.str()] = std::to_string(h);
    }
    ASSERT_EQ(p, g) << "group " << g << " was not cast";
  }

  // Chooses the first model of car slot 1 (INSERT+5) or 2 (INSERT+7) and names the car car<slot>.
  void chooseCar(int slot) {
    holdUntil(carMenuChord(slot), "setCarHeading");
    holdUntil({Key::back}, "wait(250)");
    nameLatest("car" + std::to_string(slot), "createCar");
  }

  // Places the dummy where the player stands (INSERT+C) and names it dummy.
  void placeDummy() {
    chordForOnePass(lumaset::chordOf<lumaset::createDummyActor>());
    nameLatest("dummy", "createActor");
  }

  // The chord of the first car menu that fills the slot (list A's).
  static lumaset::Chord carMenuChord(std::size_t slot) {
    for (std::size_t menu = 0; menu < std::size(lumaset::carMenus); ++menu)
      if (lumaset::carMenus[menu].slot == slot) return lumaset::chordOf<lumaset::runCarModelMenu>(static_cast<std::int32_t>(menu));
    return lumaset::Chord{};
  }

  substitute::NativeSystem system;
  KeyReadLog keyReads;  // set keyReads.wanted before enterMainLoop to have the reads noted
  std::unique_ptr<substitute::SubstituteHost> host;
  std::map<std::string, std::string> names;

 private:
  static std::vector<std::int32_t> liveHandles(const std::vector<substitute::EntityState>& entities) {
    std::vector<std::int32_t> handles;
    for (const substitute::EntityState& e : entities) handles.push_back(e.handle);
    std::sort(handles.begin(), handles.end());
    return handles;
  }

  std::size_t firstStage(std::string_view prefix, std::size_t from) const {
    const auto& all = host->commands();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].thread == stageThread() && renderLine(all[i]).rfind(prefix, 0) == 0) return i;
    return all.size();
  }

  // The preparation after "!SENTI": twelve actors created in slot order, then the two cars.
  void learnPreparedSlots(std::size_t senti) {
    static const char* const kActorSlots[] = {"g1p1", "g2p1", "g2p2", "g3p1", "g3p2", "g3p3",
                                              "g4p1", "g4p2", "g4p3", "g4p4", "dummy", "spare"};
    static const char* const kCarSlots[] = {"car1", "car2"};
    std::size_t actors = 0, cars = 0;
    const auto& all = host->commands();
    for (std::size_t i = senti; i < all.size(); ++i) {
      if (all[i].thread != stageThread() || all[i].variables.empty()) continue;
      const std::string line = renderLine(all[i]);
      const std::string value = std::to_string(all[i].variables.back());
      if (line.rfind("createActor(", 0) == 0 && actors < 12) names[kActorSlots[actors++]] = value;
      if (line.rfind("createCar(", 0) == 0 && cars < 2) names[kCarSlots[cars++]] = value;
    }
    ASSERT_EQ(actors, 12u);
    ASSERT_EQ(cars, 2u);
  }

  bool matches(std::string_view want, std::string_view got, std::string& why) {
    std::size_t i = 0, j = 0;
    while (i < want.size()) {
      if (want[i] != '{') {
        if (j >= got.size() || got[j] != want[i]) return false;
        ++i, ++j;
        continue;
      }
      const std::size_t close = want.find('}', i);
      const std::string name(want.substr(i + 1, close - i - 1));
      i = close + 1;
      std::size_t digits = j;
      while (digits < got.size() && got[digits] >= '0' && got[digits] <= '9') ++digits;
      const std::string number(got.substr(j, digits - j));
      if (number.empty()) return false;
      j = digits;
      if (name[0] == '+') {
        names[name.substr(1)] = number;
        continue;
      }
      const auto known = names.find(name);
      if (known == names.end()) {
        why = "no handle is known as " + name;
        return false;
      }
      if (known->second != number) {
        why = name + " is " + known->second;
        return false;
      }
    }
    return j == got.size();
  }

  static std::string around(const Lines& lines, std::size_t at) {
    std::ostringstream out;
    const std::size_t first = at >= 4 ? at - 4 : 0;
    for (std::size_t k = first; k < std::min(lines.size(), at + 3); ++k)
      out << (k == at ? "  > " : "    ") << k << ": " << lines[k] << "\n";
    return out.str();
  }
};

}  // namespace stage_testing
