#pragma once
// Which run of the scripts each thread that issues commands belongs to. Every thread the DLL
// starts is stamped with the run it was started in (the DLL's CreateThread passes through here);
// a run ends as the host calls the shutdown or the fresh start. From then on no thread of that
// run may issue a command, and after a shutdown no thread at all until the fresh start. The host
// thread belongs to every run. A command that breaks this is refused before the host sees it,
// since the host would execute it on a record it still knows; each refusal is kept in words.
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// The calling thread is the host's.
void markHostThread();

// The host is about to call the shutdown: the run ends and nothing may be issued.
void runEndsByShutdown();
// The host is about to call the fresh start: the run ends and the next begins.
void runEndsByFreshStart();

// Whether the calling thread may issue a command now; if not, the refusal is kept.
bool admitCommand();

// Every refused command so far, in words.
std::vector<std::string> strayCommands();

// How many of the threads that had a command admitted are still running.
int commandThreadsAlive();

// CreateThread, with the new thread stamped with the present run before its entry runs.
HANDLE WINAPI createStampedThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE entry,
                                  LPVOID parameter, DWORD flags, LPDWORD id);

}  // namespace e2e
