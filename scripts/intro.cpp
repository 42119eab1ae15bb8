#include "scripts/intro.h"

#include "bridge/scheduler.h"

namespace lumaset {

unsigned long LUMASET_THREAD_ENTRY introScript(void* parameter) {
  auto* self = static_cast<ScriptThread*>(parameter);
  waitForFirstWake(self);
  for (;;) yieldFor(self, 100);
}

}  // namespace lumaset
