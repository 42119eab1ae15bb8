#include "substitute/substitute_host.h"

#include <algorithm>
#include <cstring>

#include "bridge/command_table.h"

namespace substitute {

namespace {
// Every encoded command fits the system's command buffer; reading further is malformed.
constexpr std::size_t kMaxCommandBytes = lumaset::kCommandBufferSize;
constexpr std::size_t kRecordSize = 0x80;
}  // namespace

struct SubstituteHost::Record {
  alignas(8) std::array<std::uint8_t, kRecordSize> bytes{};
  std::uint32_t wakeMs = 0;
  std::int32_t lastThreadId = 0;
  bool running = true;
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

SubstituteHost::SubstituteHost(SystemHooks& system, HostOptions options)
    : system_(system), options_(options), scriptSpaceBase_(system.scriptSpaceBase()), world_(options) {
  world_.setTextLookup([this](const char* key) { return lookupText(key); });
  system_.attach(*this);
  system_.scriptsFreshStart();
  newRecord(0);
  note("host started");
}

SubstituteHost::~SubstituteHost() {
  system_.scriptsShutdown();
  system_.detach();
}

SubstituteHost::Record& SubstituteHost::newRecord(std::uint32_t instructionField) {
  auto record = std::make_unique<Record>();
  lumaset::setInstructionField(record->script(), instructionField);
  record->wakeMs = now_;
  record->lastThreadId = static_cast<std::int32_t>(instructionField);
  records_.push_back(std::move(record));
  return *records_.back();
}

SubstituteHost::Record* SubstituteHost::findRecord(HostScript* script) {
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
  return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [](auto& r) { return r->running; }));
}

void SubstituteHost::runFrame() {
  std::size_t count;
  {
    std::lock_guard lock(mutex_);
    count = records_.size();  // records started during this pass are first stepped in the next
  }
  for (std::size_t i = 0; i < count && !failed_; ++i) {
    Record* record;
    {
      std::lock_guard lock(mutex_);
      record = records_[i].get();
      if (!record->running || record->wakeMs > now_) continue;
    }
    step(*record);
  }
  std::lock_guard lock(mutex_);
  world_.endFrame(now_);
  now_ += options_.frameMs;
}

void SubstituteHost::runUntil(std::uint32_t timeMs) {
  while (now_ < timeMs && !failed_) runFrame();
}

// Commands issued during a step belong to the id the twin's instruction field holds between
// them. The first script changes a fresh record's field from 0 to the head's id before its first
// command, so for a step that began on 0 the id at the end of the step is the one that counts.
void SubstituteHost::step(Record& record) {
  std::size_t firstCommand;
  std::int32_t idAtStart;
  {
    std::lock_guard lock(mutex_);
    stepping_ = &record;
    firstCommand = commands_.size();
    idAtStart = static_cast<std::int32_t>(lumaset::instructionField(record.script()));
    record.lastThreadId = idAtStart;
  }
  system_.stepScript(record.script());
  std::lock_guard lock(mutex_);
  const auto idAtEnd = static_cast<std::int32_t>(lumaset::instructionField(record.script()));
  const std::int32_t id = idAtStart == 0 ? idAtEnd : idAtStart;
  for (std::size_t i = firstCommand; i < commands_.size(); ++i)
    if (commands_[i].record == record.script()) commands_[i].thread = id;
  record.lastThreadId = id;
  stepping_ = nullptr;
  if (stepObserver_) stepObserver_(record.script());
}

void SubstituteHost::processCommand(HostScript* script) {
  std::lock_guard lock(mutex_);
  if (failed_) return;
  Record* record = findRecord(script);
  if (record == nullptr) return fail("processCommand called with a record the host never started");
  const std::uintptr_t address = scriptSpaceBase_ + lumaset::instructionField(script);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
  DecodedCommand command;
  std::string error;
  if (!decodeCommand(bytes, kMaxCommandBytes, command, error)) return fail(error);
  if (options_.keepHistory)
    commands_.push_back({now_, record->lastThreadId, std::vector<std::uint8_t>(bytes, bytes + command.length), script, {}, {}});
  execute(*record, command);
  if (options_.keepHistory) keepVariables(script, command);
  lumaset::setInstructionField(script, lumaset::instructionField(script) + static_cast<std::uint32_t>(command.length));
}

void SubstituteHost::keepVariables(HostScript* script, const DecodedCommand& command) {
  for (std::size_t i = 0; i < command.count; ++i)
    if (command[i].letter == 'v') commands_.back().variables.push_back(lumaset::localSlot(script, command[i].slot));
}

void SubstituteHost::execute(Record& record, const DecodedCommand& command) {
  switch (command.info->id) {
    case lumaset::Cmd::wait:
      record.wakeMs = now_ + static_cast<std::uint32_t>(std::max(command[0].integer, 0));
      return;
    case lumaset::Cmd::startThread:
      newRecord(static_cast<std::uint32_t>(command[0].integer));
      return;
    default: break;
  }
  RecordContext context(record, now_);
  CommandOutcome outcome = world_.execute(command, context);
  if (outcome.condition) lumaset::recordBytes(record.script())[lumaset::kConditionFlagOffset] = *outcome.condition ? 1 : 0;
  if (options_.keepHistory) commands_.back().effect = std::move(outcome.effect);
}

void SubstituteHost::shutdown() {
  note("shutdown");
  system_.scriptsShutdown();
}

void SubstituteHost::freshStart() {
  note("fresh start");
  system_.scriptsFreshStart();
  std::lock_guard lock(mutex_);
  if (options_.keepHistory) {
    for (auto& record : records_) record->running = false;  // kept: the history points at them
  } else {
    records_.clear();
    world_ = WorldModel(options_);
    world_.setTextLookup([this](const char* key) { return lookupText(key); });
  }
  newRecord(0);
}

void SubstituteHost::setKey(int virtualKey, bool down) { keys_[static_cast<std::size_t>(virtualKey) & 0xFF] = down; }

std::int16_t SubstituteHost::keyState(int virtualKey) const {
  return keys_[static_cast<std::size_t>(virtualKey) & 0xFF] ? static_cast<std::int16_t>(0x8000) : 0;
}

const char16_t* SubstituteHost::lookupText(const char* key) {
  if (const char16_t* text = system_.customText(key)) return text;
  return world_.hostText(key);
}

void SubstituteHost::fail(const std::string& message) {
  failed_ = true;
  failure_ = message;
}

void SubstituteHost::note(const std::string& what) {
  std::lock_guard lock(mutex_);
  if (!options_.keepHistory) return;
  events_.push_back({now_, what});
}

}  // namespace substitute
