/*
 * Hands the layers below the functions they are to call.
 */
#include "stage/system.h"

#include "bridge/scheduler.h"
#include "scripts/intro.h"
#include "scripts/main_script.h"
#include "stage/stage_lines.h"
#include "stage/stage_script.h"

namespace lumaset {

void installSystemScripts() {
  setStageEntry(&stageScript);
  setFirstScript(&mainScript);
  // Otherwise a flag left set earlier could let through an ended line.
  stage_lines::forgetStage();
  setScriptsEnded(&stage_lines::sayStageEnded);
}

}  // namespace lumaset
