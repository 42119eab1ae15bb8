#pragma once
// The commands that act on the script machinery itself.
#include <cstdint>

namespace lumaset {

class ScriptControl {
 public:
  void wait(std::int32_t ms);
  void startThread(std::int32_t threadId);
  void nameThread(const char* name);
  std::uint32_t isModelLoaded(std::int32_t model);
  void endThread();
};

}  // namespace lumaset
