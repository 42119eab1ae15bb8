#pragma once
// Fresh starts again and again, as a player loading one game after another all evening causes.
#include "e2e/patched_system.h"

namespace e2e {

// Runs `count` fresh starts, each once the intro thread has started and every tenth once the
// stage has started too, then starts the stage once more. The process's committed memory and
// thread count after the last fresh start must stay within a small bound of those after the
// tenth (in a run of ten or fewer, the last: nothing is measured then). Prints what it
// measured; returns the exit status (0 when everything held).
int freshStartSoak(PatchedSystem& system, int count);

}  // namespace e2e
