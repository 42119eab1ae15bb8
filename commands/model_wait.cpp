/*
 * Asks the host for a model and polls until it is loaded, without yielding at all if the first
 * check succeeds.
 */
#include "commands/model_wait.h"

#include "bridge/issue.h"
#include "commands/script_control.h"

namespace lumaset {

void requestModelAndWait(ScriptThread* thread, std::int32_t model, std::uint32_t pollMs) {
  issue<Cmd::requestModel>(model);
  issue<Cmd::loadRequestedModels>();
  while (ScriptControl{}.isModelLoaded(model) == 0) yieldFor(thread, pollMs);
}

}  // namespace lumaset
