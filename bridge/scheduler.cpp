#include "bridge/scheduler.h"

#include "bridge/hooks.h"
#include "commands/script_control.h"

namespace lumaset {

ScriptThread threadList{};
std::int32_t nextThreadId = 1;
HostScript* currentHostScript = nullptr;
std::uint8_t scriptsStarted = 0;
std::uint8_t scriptsTerminating = 0;
std::uint8_t markerWanted = 1;
ScriptThread* overdueThread = nullptr;

namespace {

FirstScript firstScript = &mainScript;

void createEvents(ScriptThread* record) {
  record->wakeEvent = platform::createEvent();
  record->doneEvent = platform::createEvent();
}

void releaseHandles(ScriptThread* record) {
  if (record->osThread != nullptr) platform::closeThread(record->osThread);
  if (record->wakeEvent != nullptr) platform::closeEvent(record->wakeEvent);
  if (record->doneEvent != nullptr) platform::closeEvent(record->doneEvent);
}

// Frees every record a previous run left behind; their threads were terminated by the reset
// that led here.
void releaseDroppedRecords() {
  if (threadList.next == nullptr) return;  // never initialised
  for (ScriptThread* record = threadList.next; record != &threadList;) {
    ScriptThread* following = record->next;
    releaseHandles(record);
    delete record;
    record = following;
  }
  releaseHandles(&threadList);
}

// True once the overdue thread, if any, has handed back; its late doneEvent is consumed here so
// that the next resume waits for a fresh hand-back.
bool overdueHandedBack(std::uint32_t timeoutMs) {
  if (overdueThread == nullptr) return true;
  if (!platform::waitEvent(overdueThread->doneEvent, timeoutMs)) return false;
  overdueThread = nullptr;
  return true;
}

// A new thread tells its creator when it has reached its first wait, so that no script thread is
// ever terminated while it is still starting up (and may hold the runtime's locks). One that is
// not ready in time is treated like an overdue one: nothing wakes until its signal has come.
void awaitFirstWait(ScriptThread* record) {
  if (!platform::waitEvent(record->doneEvent, kHandBackTimeoutMs)) overdueThread = record;
}

}  // namespace

FirstScript replaceFirstScript(FirstScript script) {
  FirstScript previous = firstScript;
  firstScript = script;
  return previous;
}

std::uint32_t onScriptStep(HostScript* record) {
  if (!overdueHandedBack(0)) return 1;
  currentHostScript = record;
  if (scriptsStarted == 0) {
    scriptsStarted = 1;
    firstScript();
  } else {
    resumeScriptThread();
  }
  return 1;
}

void resumeScriptThread() {
  ScriptThread* thread = findScriptThread(static_cast<std::int32_t>(instructionField(currentHostScript)));
  if (thread == nullptr || !platform::setEvent(thread->wakeEvent)) return;
  if (!platform::waitEvent(thread->doneEvent, kHandBackTimeoutMs)) overdueThread = thread;
}

ScriptThread* findScriptThread(std::int32_t id) {
  if (scriptsTerminating != 0) return nullptr;
  ScriptThread* record = &threadList;
  do {
    if (record->id == id) return record;
    record = record->next;
  } while (record != nullptr && record != &threadList);
  return nullptr;
}

void startScriptThread(platform::ThreadEntry entry) {
  auto* record = new ScriptThread{};
  record->next = threadList.next;
  record->prev = &threadList;
  threadList.next->prev = record;
  threadList.next = record;
  record->id = ++nextThreadId;
  createEvents(record);
  record->osThread = platform::createThread(entry, record);
  awaitFirstWait(record);
  ScriptControl{}.startThread(record->id);
}

void initThreadList() {
  releaseDroppedRecords();
  threadList = ScriptThread{};
  threadList.next = &threadList;
  threadList.prev = &threadList;
  threadList.id = nextThreadId;
  createEvents(&threadList);
  setInstructionField(currentHostScript, static_cast<std::uint32_t>(threadList.id));
}

void startHeadScriptThread(platform::ThreadEntry entry) {
  threadList.osThread = platform::createThread(entry, &threadList);
  awaitFirstWait(&threadList);
}

void terminateAllScriptThreads() {
  if (scriptsStarted == 0) return;
  // Never cut a thread off in the middle of a command: give an overdue one time to hand back.
  overdueHandedBack(kHandBackTimeoutMs);
  scriptsTerminating = 1;
  ScriptThread* record = &threadList;
  do {
    if (record->osThread != nullptr) platform::terminateThread(record->osThread, 0);
    if (record->doneEvent != nullptr) platform::setEvent(record->doneEvent);
    record = record->next;
  } while (record != nullptr && record != &threadList);
  overdueThread = nullptr;
}

void yieldFor(ScriptThread* self, std::uint32_t ms) {
  ScriptControl{}.wait(static_cast<std::int32_t>(ms));
  platform::setEvent(self->doneEvent);
  platform::waitEvent(self->wakeEvent, platform::kWaitForever);
}

void waitForFirstWake(ScriptThread* self) {
  platform::setEvent(self->doneEvent);  // ready: blocked from here on until the first wake
  platform::waitEvent(self->wakeEvent, platform::kWaitForever);
}

void onScriptShutdown() { terminateAllScriptThreads(); }

void onScriptReset() {
  if (scriptsStarted == 0) return;
  terminateAllScriptThreads();
  scriptsTerminating = 0;
  scriptsStarted = 0;
  markerWanted = 1;
}

}  // namespace lumaset
