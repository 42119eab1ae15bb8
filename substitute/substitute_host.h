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
// Every executed command is recorded with its virtual time, the twin's thread id and its bytes.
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
  std::uint32_t timeMs;
  std::int32_t thread;  // the id in the twin's instruction field when the command was issued
  std::vector<std::uint8_t> bytes;
  const HostScript* record = nullptr;  // the record the command ran on
  std::string effect;                  // what the world made of it, in words
  // The value of each of its variables ('v' parameters, in order) once it was carried out: the
  // handle it was given or the one the host wrote back.
  std::vector<std::uint32_t> variables;
};

struct HostEvent {
  std::uint32_t timeMs;
  std::string what;
};

class SubstituteHost {
 public:
  // Attaches the system and starts the host's scripts with one fresh first record.
  explicit SubstituteHost(SystemHooks& system, HostOptions options = {});
  ~SubstituteHost();
  SubstituteHost(const SubstituteHost&) = delete;
  SubstituteHost& operator=(const SubstituteHost&) = delete;

  std::uint32_t now() const { return now_; }
  const HostOptions& options() const { return options_; }
  // One pass over the records, then virtual time moves on by one frame.
  void runFrame();
  // Runs every frame that starts before timeMs; stops early when the run has failed.
  void runUntil(std::uint32_t timeMs);

  void shutdown();
  void freshStart();

  void setKey(int virtualKey, bool down);
  std::int16_t keyState(int virtualKey) const;

  // A running record that is nobody's twin, with the given instruction field.
  HostScript* addRecord(std::uint32_t instructionField);
  std::size_t runningRecords() const;

  const std::vector<RecordedCommand>& commands() const { return commands_; }
  const std::vector<HostEvent>& events() const { return events_; }
  bool failed() const { return failed_; }
  const std::string& failureMessage() const { return failure_; }
  WorldModel& world() { return world_; }
  const WorldModel& world() const { return world_; }

  // Called after every step, on the host thread, while no script thread holds the turn.
  void setStepObserver(std::function<void(HostScript*)> observer) { stepObserver_ = std::move(observer); }

  // The host routine that executes the command at the record's instruction field.
  void processCommand(HostScript* record);
  // The host's text lookup, as the text hook sees it.
  const char16_t* lookupText(const char* key);
  std::uintptr_t scriptSpaceBase() const { return scriptSpaceBase_; }

 private:
  struct Record;
  class RecordContext;

  Record& newRecord(std::uint32_t instructionField);
  Record* findRecord(HostScript* record);
  void step(Record& record);
  void execute(Record& record, const DecodedCommand& command);
  void keepVariables(HostScript* script, const DecodedCommand& command);
  void fail(const std::string& message);
  void note(const std::string& what);

  SystemHooks& system_;
  HostOptions options_;
  std::uintptr_t scriptSpaceBase_;
  WorldModel world_;
  std::uint32_t now_ = 0;
  std::vector<std::unique_ptr<Record>> records_;
  Record* stepping_ = nullptr;
  std::vector<RecordedCommand> commands_;
  std::vector<HostEvent> events_;
  std::atomic<bool> failed_{false};
  std::string failure_;
  std::function<void(HostScript*)> stepObserver_;
  std::array<std::atomic<bool>, 256> keys_{};
  // Guards the host's state against a script thread that overran its turn and issues commands
  // while the host thread goes on.
  mutable std::recursive_mutex mutex_;
};

}  // namespace substitute
