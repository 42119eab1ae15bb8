#pragma once
// The logic behind the host's two script-lifecycle calls and its text lookup. The script-step
// logic is onScriptStep (scheduler.h). Inside the host, the entry stubs call these; on the
// substitute host, its lifecycle events do.

namespace lumaset {

// The host ends its scripts: every script thread is terminated, the threads made ahead end too,
// and the system stays stopped.
void onScriptShutdown();
// The host starts its scripts afresh: when started, the threads are terminated, the flags cleared
// and the stage marker re-armed, so that the next step runs the first script again.
void onScriptReset();
// The text for a key that begins with '!'; nullptr for keys the host answers itself.
const char16_t* customTextFor(const char* key);

}  // namespace lumaset
