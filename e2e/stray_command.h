#pragma once
// The fake host's own proof that it refuses a command from a thread of an ended run: a thread
// started the way the DLL starts its script threads issues one command after the run it was
// started in has ended, on a record the host still steps, which the host alone would execute.
#include "e2e/patched_system.h"

namespace e2e {

enum class StrayAfter { freshStart, shutdown };

// Runs the stray command; the refusal is among strayCommands() afterwards. Returns 2 when the
// stray thread could not be started, else 0.
int issueStrayCommand(PatchedSystem& system, StrayAfter fault);

}  // namespace e2e
