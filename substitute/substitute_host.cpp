/*
 * Steps script records through virtual time and carries out the commands they issue. A frame steps
 * each due record; the system then calls back into processCommand, which decodes the command at
 * the record's instruction field, lets the world or the host itself execute it and moves the field
 * on. What happens is queued in pending_, and deliver passes the queue to the listener and the
 * history only between steps, once step has settled the thread ids. mutex_ guards this state but
 * is free while the system steps a script, shuts down or starts afresh, because commands may
 * arrive from another thread meanwhile.
 */
#include "substitute/substitute_host.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bridge/command_table.h"

namespace substitute {

namespace {
// Every encoded command fits the system's command buffer; reading further is malformed.
constexpr std::size_t kMaxCommandBytes = lumaset::kCommandBufferSize;
constexpr std::size_t kRecordSize = 0x80;
constexpr std::uint32_t kLastTime = std::numeric_limits<std::uint32_t>::max();

// now + ms, held at the last virtual time instead of wrapping.
std::uint32_t later(std::uint32_t now, std::uint32_t ms) { return ms > kLastTime - now ? kLastTime : now + ms; }
}  // namespace

// The HostScript pointer given to the system is the address of bytes, and findRecord recognises a
// record by that address alone. A Record must therefore never move, which is why records_ holds it
// through a unique_ptr.
struct SubstituteHost::Record {
  alignas(8) std::array<std::uint8_t, kRecordSize> bytes{};
  std::uint64_t serial = 0;
  std::uint32_t wakeMs = 0;
  // While a command is issued the instruction field holds that command's offset, so the thread's
  // id has to be remembered here.
  std::int32_t lastThreadId = 0;
  std::string name;    // what the thread named itself
  bool ended = false;  // its thread was ended by a shutdown; the host still steps it
  HostScript* script() { return reinterpret_cast<HostScript*>(bytes.data()); }
};

class SubstituteHost::RecordContext final : public CommandContext {
 public:
  RecordContext(Record& record, std::uint32_t now) : record_(record), now_(now) {}
  std::uint32_t slot(unsigned k) const override { return lumaset::localSlot(record_.script(), k); }
  void setSlot(unsigned k, std::uint32_t value) override { lumaset::setLocalSlot(record_.script(), k, value); }
  std::uint32_t now() const override { return now_; }

 private:
  Record& record_;
  std::uint32_t now_;
};

// The order matters: the base is read before attach, since the system may ask the host for it
// there, and the world has its text lookup by then. The first record starts with field 0, which
// the system replaces with a thread id during a step.
SubstituteHost::SubstituteHost(SystemHooks& system, HostOptions options, HostListener* listener)
    : system_(system),
      options_(options),
      listener_(listener),
      scriptSpaceBase_(system.scriptSpaceBase()),
      world_(options) {
  world_.setTextLookup([this](const char* key) { return lookupText(key); });
  world_.setDescribing(wordsRead());
  system_.attach(*this);
  system_.scriptsFreshStart();
  newRecord(0);
  note("host started");
  deliver();
}

// Shutdown comes before detach because detaching can drop the system's pointer to this host, which
// a command issued during the shutdown would still need.
SubstituteHost::~SubstituteHost() {
  system_.scriptsShutdown();
  system_.detach();
}

// The new record is due at once, yet a record started during a frame waits for the next one, as
// runFrame has already taken its count. References to other records stay valid when records_
// grows.
SubstituteHost::Record& SubstituteHost::newRecord(std::uint32_t instructionField) {
  auto record = std::make_unique<Record>();
  lumaset::setInstructionField(record->script(), instructionField);
  record->serial = nextSerial_++;
  record->wakeMs = now_;
  record->lastThreadId = static_cast<std::int32_t>(instructionField);
  records_.push_back(std::move(record));
  return *records_.back();
}

// The records are only those of the scripts since the last fresh start: a handful.
SubstituteHost::Record* SubstituteHost::findRecord(HostScript* script) {
  // Records moved to retired_ are not searched, so a command for one of them gets nullptr here
  // although its memory still exists.
  for (auto& record : records_)
    if (record->script() == script) return record.get();
  return nullptr;
}

HostScript* SubstituteHost::addRecord(std::uint32_t instructionField) {
  std::lock_guard lock(mutex_);
  return newRecord(instructionField).script();
}

std::size_t SubstituteHost::runningRecords() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::vector<HostThread> SubstituteHost::threads() const {
  std::lock_guard lock(mutex_);
  std::vector<HostThread> threads;
  for (const auto& record : records_)
    if (record->lastThreadId != 0 && !record->ended) threads.push_back({record->lastThreadId, record->name, record->wakeMs});
  std::sort(threads.begin(), threads.end(), [](const HostThread& a, const HostThread& b) { return a.id < b.id; });
  return threads;
}

void SubstituteHost::runFrame() {
  std::size_t count;
  {
    std::lock_guard lock(mutex_);
    // Compared by subtraction because now_ + frameMs could wrap. With 10 ms frames the last frame
    // may start at 4294967285 and ends exactly on kLastTime.
    if (now_ > kLastTime - options_.frameMs) {
      fail("virtual time would run past its last millisecond, " + std::to_string(kLastTime));
      return;
    }
    count = records_.size();  // records started during this pass are first stepped in the next
  }
  for (std::size_t i = 0; i < count && !failed_; ++i) {
    Record* record;
    {
      // The lock covers only the lookup. Holding it across step would block a script thread in
      // processCommand, and the recursive mutex helps only the thread that owns it.
      std::lock_guard lock(mutex_);
      record = records_[i].get();
      if (record->wakeMs > now_) continue;
    }
    step(*record);
  }
  std::lock_guard lock(mutex_);
  deliver();
  // The world closes the frame at the time its commands ran, so now_ moves on only afterwards.
  world_.endFrame(now_);
  now_ += options_.frameMs;
}

// The last frame may end past timeMs: from 0 with 16 ms frames and a target of 100, the last one
// starts at 96 and now_ ends at 112.
void SubstituteHost::runUntil(std::uint32_t timeMs) {
  while (now_ < timeMs && !failed_) runFrame();
}

// Commands issued during a step belong to the id the twin's instruction field holds between
// them. The first script changes a fresh record's field from 0 to the head's id before its first
// command, so for a step that began on 0 the id at the end of the step is the one that counts.
void SubstituteHost::step(Record& record) {
  std::size_t firstPending;
  std::int32_t idAtStart;
  {
    std::lock_guard lock(mutex_);
    stepping_ = &record;
    // Entries from this index on were queued during the step; the relabelling and the start event
    // below work from it.
    firstPending = pendingCount_;
    idAtStart = static_cast<std::int32_t>(lumaset::instructionField(record.script()));
    record.lastThreadId = idAtStart;
  }
  system_.stepScript(record.script());
  std::lock_guard lock(mutex_);
  const auto idAtEnd = static_cast<std::int32_t>(lumaset::instructionField(record.script()));
  const std::int32_t id = idAtStart == 0 ? idAtEnd : idAtStart;
  for (std::size_t i = firstPending; i < pendingCount_; ++i) {
    // Entries of other records keep their ids, such as a command from a thread that overran its
    // turn. Events carry serial 0 and real serials start at 1, so events are skipped too.
    if (pending_[i].record != record.serial) continue;
    pending_[i].command.thread = id;
    pending_[i].key.thread = id;
    pending_[i].line.thread = id;
  }
  // The start is known only after the step, so its event is appended last and rotated to the front
  // of the step's entries. With firstPending 2 and three commands at 2 to 4, the event goes in at
  // 5 and ends at 2, the commands moving to 3 to 5.
  if (idAtStart == 0 && id != 0) {
    Pending& started = nextPending(Pending::Kind::event, 0);
    started.event = HostEvent{now_, "thread " + std::to_string(id) + " started on the host's first script", id};
    const auto at = pending_.begin() + static_cast<std::ptrdiff_t>(firstPending);
    std::rotate(at, pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_ - 1),
                pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_));
  }
  record.lastThreadId = id;
  // Must be cleared before deliver, which hands on nothing while a step is open.
  stepping_ = nullptr;
  deliver();
  // mutex_ is still held here; being recursive, it lets the observer call locking methods such as
  // threads() on this same thread.
  if (stepObserver_) stepObserver_(record.script());
}

void SubstituteHost::processCommand(HostScript* script) {
  const std::uintptr_t address = scriptSpaceBase_ + lumaset::instructionField(script);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
  // The opcode is stored low byte first, so D7 00 reads as 0x00D7. The observer runs before the
  // lock is taken, so a thread held in it does not block the host.
  if (commandEntryObserver_) commandEntryObserver_(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
  std::lock_guard lock(mutex_);
  if (failed_) return;
  Record* record = findRecord(script);
  if (record == nullptr) return fail("processCommand called with a record the host never started");
  if (stepping_ != record) commandsBesideTheHost_.fetch_add(1);
  DecodedCommand command;
  std::string error;
  if (!decodeCommand(bytes, kMaxCommandBytes, command, error)) return fail(error);
  // This reference points into pending_, which may reallocate when it grows. Nothing may be queued
  // until the last use of recorded, hence the thread-start note at the very end.
  RecordedCommand& recorded = nextPending(Pending::Kind::command, record->serial).command;
  recorded.timeMs = now_;
  recorded.thread = record->lastThreadId;
  recorded.bytes.assign(bytes, bytes + command.length);
  execute(*record, command, recorded);
  // Read after execute, so that a handle the world has just written into a slot is the value
  // recorded.
  for (std::size_t i = 0; i < command.count; ++i)
    if (command[i].letter == 'v') recorded.variables.push_back(lumaset::localSlot(script, command[i].slot));
  // Moves past the command just run: a 10-byte command at 0x100 leaves the field at 0x10A. A
  // failed decode returns earlier and leaves the field alone.
  lumaset::setInstructionField(script, lumaset::instructionField(script) + static_cast<std::uint32_t>(command.length));
  if (command.info->id == lumaset::Cmd::startThread)
    note("thread " + std::to_string(command[0].integer) + " started", command[0].integer);
}

// Waiting and starting threads concern only the host's records and never reach the world. Naming a
// thread is noted here and then passed to the world like other commands.
void SubstituteHost::execute(Record& record, const DecodedCommand& command, RecordedCommand& recorded) {
  switch (command.info->id) {
    case lumaset::Cmd::wait:
      // Negative waits count as 0, which makes the record due again in the next frame. At time
      // 1000 a wait of 250 sets 1250.
      record.wakeMs = later(now_, static_cast<std::uint32_t>(std::max(command[0].integer, 0)));
      return;
    case lumaset::Cmd::startThread:
      newRecord(static_cast<std::uint32_t>(command[0].integer));
      return;
    case lumaset::Cmd::nameThread: record.name = command[0].name.data(); break;
    default: break;
  }
  RecordContext context(record, now_);
  CommandOutcome outcome = world_.execute(command, context);
  // Only a command that yields a condition touches the flag; after others the previous result
  // stands.
  if (outcome.condition) lumaset::recordBytes(record.script())[lumaset::kConditionFlagOffset] = *outcome.condition ? 1 : 0;
  if (!outcome.effect.empty()) recorded.effect = std::move(outcome.effect);
  if (!outcome.names.empty()) recorded.names = std::move(outcome.names);
  if (!outcome.texts.empty()) recorded.texts = std::move(outcome.texts);
  if (!outcome.warnings.empty()) recorded.warnings = std::move(outcome.warnings);
  if (!outcome.notes.empty()) recorded.notes = std::move(outcome.notes);
}

// Records stay in records_ and are only marked ended, so later frames still step them.
void SubstituteHost::shutdown() {
  note("shutdown");
  system_.scriptsShutdown();
  std::lock_guard lock(mutex_);
  endThreads("shutdown");
  deliver();
}

void SubstituteHost::freshStart() {
  note("fresh start");
  system_.scriptsFreshStart();
  std::lock_guard lock(mutex_);
  endThreads("fresh start");
  // The assignment frees the records retired by the previous fresh start. endThreads must run
  // first because it walks records_. Virtual time and serials carry on without a reset.
  retired_ = std::move(records_);
  records_.clear();
  newWorld();
  newRecord(0);
  deliver();
}

// The ended mark keeps a thread from being reported twice, as when a fresh start follows a
// shutdown. Threads are noted in ascending id order.
void SubstituteHost::endThreads(const char* how) {
  std::vector<Record*> ending;
  for (auto& record : records_)
    if (record->lastThreadId != 0 && !record->ended) ending.push_back(record.get());
  std::sort(ending.begin(), ending.end(), [](const Record* a, const Record* b) { return a->lastThreadId < b->lastThreadId; });
  for (Record* record : ending) {
    record->ended = true;
    std::string what = "thread " + std::to_string(record->lastThreadId);
    if (!record->name.empty()) what += " " + record->name;
    note(what + " ended by the " + how, record->lastThreadId);
  }
}

bool SubstituteHost::wordsRead() const {
  return options_.keepHistory || (listener_ != nullptr && listener_->wantsWords());
}

void SubstituteHost::newWorld() {
  world_ = WorldModel(options_);
  // The assigned world was built from the options alone, so the lookup and the describing setting
  // are made again.
  world_.setTextLookup([this](const char* key) { return lookupText(key); });
  world_.setDescribing(wordsRead());
}

// The mask keeps the index within 256 entries, so codes equal in their low byte share a key: 0x141
// sets 0x41.
void SubstituteHost::setKey(int virtualKey, bool down) { keys_[static_cast<std::size_t>(virtualKey) & 0xFF] = down; }

bool SubstituteHost::keyDown(int virtualKey) const { return keys_[static_cast<std::size_t>(virtualKey) & 0xFF]; }

std::int16_t SubstituteHost::keyState(int virtualKey) {
  const bool down = keyDown(virtualKey);
  if (listener_ != nullptr && listener_->wantsKeyReads()) {
    std::lock_guard lock(mutex_);
    const std::int32_t thread = stepping_ != nullptr ? stepping_->lastThreadId : 0;
    nextPending(Pending::Kind::key, stepping_ != nullptr ? stepping_->serial : 0).key = KeyRead{now_, thread, virtualKey, down};
  }
  // A held key sets only the top bit, which makes the signed result negative.
  return down ? static_cast<std::int16_t>(0x8000) : 0;
}

void SubstituteHost::said(const char* text) {
  std::lock_guard lock(mutex_);
  nextPending(Pending::Kind::said, stepping_ != nullptr ? stepping_->serial : 0).line =
      DebugLine{now_, stepping_ != nullptr ? stepping_->lastThreadId : 0, text == nullptr ? "" : text};
  deliver();
}

const char16_t* SubstituteHost::lookupText(const char* key) {
  if (const char16_t* text = system_.customText(key)) return text;
  return world_.hostText(key);
}

// Nothing resets failed_, not even a fresh start: later commands are ignored and runUntil stops.
void SubstituteHost::fail(const std::string& message) {
  failed_ = true;
  failure_ = message;
}

void SubstituteHost::note(const std::string& what, std::int32_t thread) {
  std::lock_guard lock(mutex_);
  nextPending(Pending::Kind::event, 0).event = HostEvent{now_, what, thread};
}

void SubstituteHost::deliver() {
  // A step's commands may come from a script thread that overran its turn; they wait until the
  // step they belong to has ended, so they carry its id.
  if (stepping_ != nullptr) return;
  for (std::size_t i = 0; i < pendingCount_; ++i) {
    Pending& pending = pending_[i];
    switch (pending.kind) {
      case Pending::Kind::command:
        if (listener_ != nullptr) listener_->command(pending.command);
        // The listener is served first because the move empties the entry.
        if (options_.keepHistory) commands_.push_back(std::move(pending.command));
        break;
      case Pending::Kind::event:
        if (listener_ != nullptr) listener_->event(pending.event);
        if (options_.keepHistory) events_.push_back(std::move(pending.event));
        break;
      case Pending::Kind::key:
        if (listener_ != nullptr) listener_->keyRead(pending.key);
        break;
      case Pending::Kind::said:
        if (listener_ != nullptr) listener_->said(pending.line);
        break;
    }
  }
  // Only the count is reset; the entries remain for nextPending to reuse.
  pendingCount_ = 0;
}

// The slots of what was handed on are taken again with what they hold cleared, so that a run
// that keeps no history reuses the room its commands' bytes and words took before.
SubstituteHost::Pending& SubstituteHost::nextPending(Pending::Kind kind, std::uint64_t record) {
  if (pendingCount_ == pending_.size()) pending_.emplace_back();
  Pending& pending = pending_[pendingCount_++];
  pending.kind = kind;
  pending.record = record;
  // The other kinds need no clearing, since their callers assign the whole value.
  if (kind == Pending::Kind::command) {
    RecordedCommand& command = pending.command;
    command.bytes.clear();
    command.effect.clear();
    command.names.clear();
    command.texts.clear();
    command.warnings.clear();
    command.notes.clear();
    command.variables.clear();
  }
  return pending;
}

}  // namespace substitute
