#pragma once
// One run of the real DLL from attachment to the stage's main loop and a shutdown, with one call
// of one of its imports failed (or none, to count the calls): the host must stay alive, nothing
// may be issued after the shutdown, no thread that issued a command may be left running, and a
// patched host must reach the main loop unless the DLL said that a script thread could not be
// started or that memory ran out. Prints the calls of each import when asked, and one line of outcome.
#include <optional>

#include "e2e/dll_imports.h"
#include "e2e/patched_system.h"

namespace e2e {

// 0 when every condition held, 1 otherwise (each broken one said on standard error).
int runWithAFailingCall(PatchedSystem& system, bool patched, const std::optional<ImportFailure>& failure,
                        bool printCalls);

}  // namespace e2e
