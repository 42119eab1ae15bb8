#pragma once
// The system as a whole: which scripts run. The layers below know only what they are handed.

namespace lumaset {

// The world-setup script runs first after every start; the intro it starts leads the player to
// the stage. Called once when the system is attached, before the host's first script step.
void installSystemScripts();

}  // namespace lumaset
