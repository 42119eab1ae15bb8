// The DLL's entry point: the one place that puts the system together inside the host. Only the
// process attach does anything: it hands the scheduler the system's scripts and patches the
// host; nothing runs until the host's first script step.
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
