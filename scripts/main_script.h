#pragma once
// The world-setup script: the first script after attachment and after every fresh start.

namespace lumaset {

// Runs on the host's own thread inside one script step and never waits; it ends by starting the
// intro on the head record.
void mainScript();

}  // namespace lumaset
