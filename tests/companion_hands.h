#pragma once
// The companion's hands in a test: they keep what they were asked ("down INSERT T", "up T",
// "all up"), every line said, and the takes recorded, in memory by path.
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/takes/companion.h"

namespace testing_support {

class CompanionHands final : public takes::Hands {
 public:
  bool press(std::span<const int> keys) override {
    deeds.push_back("down " + takes::keyNames(keys));
    for (int key : keys) held.push_back(key);
    return true;
  }
  void release(std::span<const int> keys) override {
    deeds.push_back("up " + takes::keyNames(keys));
    for (int key : keys) std::erase(held, key);
  }
  void releaseAll() override {
    deeds.push_back("all up");
    held.clear();
  }
  void say(std::uint32_t, std::string_view line, bool fault) override { (fault ? faults : lines).emplace_back(line); }
  bool fileExists(const std::string& path) override { return files.count(path) != 0; }
  std::string writeFile(const std::string& path, const std::string& text, bool replace) override {
    if (!writable) return "the disk is full";
    if (files.count(path) != 0 && !replace) return "the file exists";
    files[path] = text;
    return "";
  }
  std::string wallClock() override { return "2027-01-04 00:12 UTC"; }

  // Whether any line said so far holds the text.
  bool said(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // The keys pressed and let go, without the releases of every key.
  std::vector<std::string> presses() const {
    std::vector<std::string> out = deeds;
    std::erase(out, "all up");
    return out;
  }

  std::vector<std::string> deeds, lines, faults;
  std::vector<int> held;
  std::map<std::string, std::string> files;  // the recordings written, by path
  bool writable = true;
};

}  // namespace testing_support
