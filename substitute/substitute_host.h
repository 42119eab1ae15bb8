#pragma once
// The substitute host: an interpreter of running-script records with virtual time, standing in
// for the host game. It honours the host's side of every contract the system relies on:
//   - one pass over the running records per frame, on one host thread; a record is stepped (the
//     script-step hook) only once its wait has run out;
//   - processCommand reads the command at scriptSpaceBase plus the record's instruction field,
//     decodes it, executes it, writes variables into the local slots, sets the condition flag of
//     conditional commands and advances the instruction field past the command;
//   - 0x0001 sets the record's wake time (0 ms: the next frame), 0x00D7 starts a new record whose
//     instruction field holds the given id;
//   - the two lifecycle calls, shutdown and fresh start, and the text lookup.
// After a shutdown the host keeps stepping its records, so a stopped system must swallow them.
// Everything that happens is handed to a listener as it happens, in order: every executed command
// with its virtual time, the twin's thread id, its bytes and what the world made of it; the
// host's lifecycle notes and the script threads it saw start and end; and, for a listener that
// asks, every key read. The host keeps nothing of it, except for callers that ask for the history
// (HostOptions::keepHistory), so a run of any length needs the same memory.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/host_interface.h"
#include "substitute/world_model.h"

namespace substitute {

class SubstituteHost;

// The system as the host reaches it: through the patched call sites in the host, or by direct
// calls in the native build.
class SystemHooks {
 public:
  virtual ~SystemHooks() = default;
  virtual void attach(SubstituteHost& host) = 0;
  virtual void detach() = 0;
  virtual std::uintptr_t scriptSpaceBase() const = 0;
  virtual void stepScript(HostScript* record) = 0;
  virtual void scriptsShutdown() = 0;
  virtual void scriptsFreshStart() = 0;
  // The system's text for a key, or nullptr when the host answers the key itself.
  virtual const char16_t* customText(const char* key) = 0;
};

struct RecordedCommand {
  std::uint32_t timeMs = 0;
  std::int32_t thread = 0;  // the id in the twin's instruction field when the command was issued
  std::vector<std::uint8_t> bytes;
  std::string effect;  // what the world made of it, in words; a test's result included
  // For each parameter, what its variable holds in the world's words ("car 3"), or "".
  std::vector<std::string> names;
  std::vector<ShownText> texts;       // what it put on the screen
  std::vector<std::string> warnings;  // what the world warned of while carrying it out
  std::vector<std::string> notes;     // and what it noted (CommandOutcome::notes)
  // The value of each of its variables ('v' parameters, in order) once it was carried out: the
  // handle it was given or the one the host wrote back.
  std::vector<std::uint32_t> variables;
};

struct HostEvent {
  std::uint32_t timeMs = 0;
  std::string what;
  std::int32_t thread = 0;  // the script thread a start or an end is about, or 0
};

// A line the system said on its debug output (its report, the stage's lines).
struct DebugLine {
  std::uint32_t timeMs = 0;
  std::int32_t thread = 0;  // the twin being stepped when it was said, or 0
  std::string text;
};

struct KeyRead {
  std::uint32_t timeMs = 0;
  std::int32_t thread = 0;  // the twin being stepped when the key was read, or 0
  int virtualKey = 0;
  bool down = false;
};

// Takes what happens on the host, in the order it happens. Called on the host thread, or on a
// script thread that holds the turn, never on two at once.
class HostListener {
 public:
  virtual ~HostListener() = default;
  virtual void command(const RecordedCommand& command) = 0;
  virtual void event(const HostEvent& event) = 0;
  virtual void keyRead(const KeyRead&) {}
  virtual void said(const DebugLine&) {}
  // Key reads are many (the stage reads dozens a pass); they are noted only when asked for.
  virtual bool wantsKeyReads() const { return false; }
  // The world's words for each command (its effect, what its variables hold) cost more than most
  // commands; a listener that reads none of them says so, and unless the host keeps its history
  // they are not built: RecordedCommand::effect and names stay empty.
  virtual bool wantsWords() const { return true; }
};

// A script thread as the host sees it: the id its twin's instruction field holds between commands.
struct HostThread {
  std::int32_t id;
  std::string name;     // the name the thread gave itself, or ""
  std::uint32_t wakeMs;  // when the host steps its twin next
};

class SubstituteHost {
 public:
  // Attaches the system and starts the host's scripts with one fresh first record.
  explicit SubstituteHost(SystemHooks& system, HostOptions options = {}, HostListener* listener = nullptr);
  ~SubstituteHost();
  SubstituteHost(const SubstituteHost&) = delete;
  SubstituteHost& operator=(const SubstituteHost&) = delete;

  std::uint32_t now() const { return now_; }
  const HostOptions& options() const { return options_; }
  // One pass over the records, then virtual time moves on by one frame.
  void runFrame();
  // Runs every frame that starts before timeMs; stops early when the run has failed.
  void runUntil(std::uint32_t timeMs);

  // The scripts' threads end; the host goes on stepping its records.
  void shutdown();
  // The scripts' threads end and the host starts afresh, as a new game does: a new world, and
  // one fresh first record in place of the records of the ended scripts.
  void freshStart();

  void setKey(int virtualKey, bool down);
  // The key's state as GetAsyncKeyState gives it; the read is noted for a listener that asks.
  std::int16_t keyState(int virtualKey);
  // A line of the system's debug output, heard as the host's debug-output listener hears it.
  void said(const char* text);
  bool keyDown(int virtualKey) const;

  // A running record that is nobody's twin, with the given instruction field.
  HostScript* addRecord(std::uint32_t instructionField);
  std::size_t runningRecords() const;
  // The script threads whose twins run, by id.
  std::vector<HostThread> threads() const;

  // The history, kept only with HostOptions::keepHistory.
  const std::vector<RecordedCommand>& commands() const { return commands_; }
  const std::vector<HostEvent>& events() const { return events_; }
  bool failed() const { return failed_; }
  const std::string& failureMessage() const { return failure_; }
  WorldModel& world() { return world_; }
  const WorldModel& world() const { return world_; }

  // Called after every step, on the host thread, while no script thread holds the turn.
  void setStepObserver(std::function<void(HostScript*)> observer) { stepObserver_ = std::move(observer); }

  // Called at the start of every processCommand, on the thread that issues the command and
  // before the host takes it, with the command's opcode: a test holds a script thread in the
  // middle of a command there. Set before the run.
  void setCommandEntryObserver(std::function<void(std::uint16_t opcode)> observer) {
    commandEntryObserver_ = std::move(observer);
  }
  // Commands that came for a record the host was not stepping at that moment: issued by a
  // thread running beside the host.
  std::uint64_t commandsBesideTheHost() const { return commandsBesideTheHost_.load(); }

  // The host routine that executes the command at the record's instruction field.
  void processCommand(HostScript* record);
  // The host's text lookup, as the text hook sees it.
  const char16_t* lookupText(const char* key);
  std::uintptr_t scriptSpaceBase() const { return scriptSpaceBase_; }

 private:
  struct Record;
  class RecordContext;
  // What happened and is not handed on yet, with the serial of the record it happened on (0:
  // none), so that a step can give its commands the id its twin ends the step with.
  struct Pending {
    enum class Kind { command, event, key, said } kind;
    RecordedCommand command{};
    HostEvent event{};
    KeyRead key{};
    DebugLine line{};
    std::uint64_t record = 0;
  };

  Record& newRecord(std::uint32_t instructionField);
  Record* findRecord(HostScript* record);
  void step(Record& record);
  void execute(Record& record, const DecodedCommand& command, RecordedCommand& recorded);
  void fail(const std::string& message);
  void note(const std::string& what, std::int32_t thread = 0);
  // Notes the end of every script thread that had not ended yet.
  void endThreads(const char* how);
  // Whether anything reads the world's words: the history, or the listener.
  bool wordsRead() const;
  // Hands on everything pending, in order.
  void deliver();
  // The next slot of what is pending, of that kind, on that record (0: none).
  Pending& nextPending(Pending::Kind kind, std::uint64_t record);
  void newWorld();

  SystemHooks& system_;
  HostOptions options_;
  HostListener* listener_;
  std::uintptr_t scriptSpaceBase_;
  WorldModel world_;
  std::uint32_t now_ = 0;
  std::vector<std::unique_ptr<Record>> records_;
  // The records of the scripts ended by the last fresh start, freed at the next: kept a while for
  // a thread that was cut off and may still write its record.
  std::vector<std::unique_ptr<Record>> retired_;
  std::uint64_t nextSerial_ = 1;
  Record* stepping_ = nullptr;
  std::vector<Pending> pending_;  // the first pendingCount_ are pending; the rest are room
  std::size_t pendingCount_ = 0;
  std::vector<RecordedCommand> commands_;
  std::vector<HostEvent> events_;
  std::atomic<bool> failed_{false};
  std::string failure_;
  std::function<void(HostScript*)> stepObserver_;
  std::function<void(std::uint16_t)> commandEntryObserver_;
  std::atomic<std::uint64_t> commandsBesideTheHost_{0};
  std::array<std::atomic<bool>, 256> keys_{};
  // Guards the host's state against a script thread that overran its turn and issues commands
  // while the host thread goes on.
  mutable std::recursive_mutex mutex_;
};

}  // namespace substitute
