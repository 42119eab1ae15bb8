#include "bridge/scheduler.h"
#include "commands/script_control.h"
#include "scripts/intro.h"

namespace lumaset {

void mainScript() {
  initThreadList();
  ScriptControl{}.nameThread("MAIN");
  startHeadScriptThread(&introScript);
}

}  // namespace lumaset
