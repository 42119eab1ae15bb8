/*
 * Wires the stage thread's entry and the main script into the layers below.
 */
#include "stage/system.h"

#include "bridge/scheduler.h"
#include "scripts/intro.h"
#include "scripts/main_script.h"
#include "stage/stage_script.h"

namespace lumaset {

void installSystemScripts() {
  setStageEntry(&stageScript);
  setFirstScript(&mainScript);
}

}  // namespace lumaset
