#pragma once
// Turn-taking between the host's script thread and the system's script threads.
//
// Each script thread is paired with one host script, its twin, whose instruction field holds the
// thread's id between commands. Who holds the turn:
//   - the host thread, in every hook, and while mainScript runs inside the first step;
//   - a script thread from the moment its wakeEvent is set (the host stepped its twin) until it
//     sets its doneEvent in yieldFor. The host thread is blocked on that doneEvent meanwhile, and
//     every other script thread on its wakeEvent.
// Only the holder of the turn touches currentHostScript, the command buffer, the flags and the
// list, so nothing is locked. Auto-reset events make each hand-off consume exactly one signal.
//
// A thread that does not hand back within 1000 ms is overdue: until its late hand-back arrives no
// step wakes any script thread and currentHostScript is left alone, so the overdue thread never
// runs side by side with another script or with a later resume.
#include <cstdint>

#include "bridge/host_interface.h"
#include "platform/platform.h"

namespace lumaset {

struct ScriptThread {
  ScriptThread* next;
  ScriptThread* prev;
  std::int32_t id;
  platform::Event wakeEvent;
  platform::Event doneEvent;
  platform::Thread osThread;
};

inline constexpr std::uint32_t kHandBackTimeoutMs = 1000;

// The head record is the intro thread's; new records are linked right after it.
extern ScriptThread threadList;
extern std::int32_t nextThreadId;
extern HostScript* currentHostScript;
extern std::uint8_t scriptsStarted;
extern std::uint8_t scriptsTerminating;
extern std::uint8_t markerWanted;
// The thread that has not handed back in time, if any.
extern ScriptThread* overdueThread;

// The logic behind the script-step hook: runs the first script when the system is not started,
// otherwise resumes the stepped twin's thread. Always returns 1.
std::uint32_t onScriptStep(HostScript* record);
void resumeScriptThread();
ScriptThread* findScriptThread(std::int32_t id);

// Called on a script thread: a new record and thread, and the host's start-thread command for its
// twin, issued through the caller's own twin.
void startScriptThread(platform::ThreadEntry entry);
// The first step of the first script: the head record, linked to itself, becomes the twin of the
// host script being stepped. Drops and releases the records of terminated threads.
void initThreadList();
// The last step of the first script: the head record's own thread.
void startHeadScriptThread(platform::ThreadEntry entry);
void terminateAllScriptThreads();

// A script thread's only way to wait: the host will not step its twin for ms (0: until its next
// pass), and the turn goes back to the host until the twin is stepped again.
void yieldFor(ScriptThread* self, std::uint32_t ms);
// The first action of every script thread entry: tells the creator it is ready, then blocks until
// the host first steps its twin.
void waitForFirstWake(ScriptThread* self);

// The script run by the first step after attachment or a fresh start: mainScript, unless a test
// has put another in its place.
void mainScript();
using FirstScript = void (*)();
FirstScript replaceFirstScript(FirstScript script);

}  // namespace lumaset
