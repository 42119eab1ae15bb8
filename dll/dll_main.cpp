// The DLL's entry point: the one place that puts the system together inside the host. Only the
// process attach does anything: it hands the scheduler the system's scripts and patches the
// host; nothing runs until the host's first script step.
//
// The detach does nothing, on purpose. At the game's exit (reserved not null) its other threads
// are already gone, cut off wherever they stood: a script thread in its wait, one made ahead
// still starting up, perhaps one holding the heap's lock. Waiting for them or freeing what they
// held would hang or race, and the process is about to vanish with all of it. Nor does the DLL
// carry any static object whose destructor would run here: the system's storage needs none.
#include <windows.h>

#include "bridge/attach.h"
#include "stage/system.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    lumaset::installSystemScripts();
    lumaset::attachToHost();
  }
  return TRUE;
}
