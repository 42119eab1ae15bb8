/*
 * Forwards each call to one host command and keeps no state, so a temporary object serves as well
 * as a kept one, as in the model wait.
 */
#include "commands/script_control.h"

#include "bridge/issue.h"

namespace lumaset {

void ScriptControl::wait(std::int32_t ms) { issue<Cmd::wait>(ms); }
void ScriptControl::startThread(std::int32_t threadId) { issue<Cmd::startThread>(threadId); }
void ScriptControl::nameThread(const char* name) { issue<Cmd::nameThread>(name); }
std::uint32_t ScriptControl::isModelLoaded(std::int32_t model) { return issue<Cmd::isModelLoaded>(model); }
void ScriptControl::endThread() { issue<Cmd::endThread>(); }

}  // namespace lumaset
