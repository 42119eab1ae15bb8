#include "bench/workloads.h"

#include <array>
#include <thread>

#include "bridge/attach.h"
#include "bridge/hooks.h"
#include "bridge/scheduler.h"
#include "bridge/scheduler_testing.h"
#include "stage/system.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace bench {

namespace platform = lumaset::platform;
using Clock = std::chrono::steady_clock;

// ---- one core ----------------------------------------------------------------------------------

#if defined(_WIN32)
// A Windows thread starts with the process's affinity, not its creator's.
bool keepOnOneCore(bool oneCore) {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
  DWORD_PTR mask = system;
  if (oneCore) mask = system & (~system + 1);  // the lowest core there is
  return SetProcessAffinityMask(GetCurrentProcess(), mask) != FALSE;
}
#else
// A Linux thread starts with its creator's affinity.
bool keepOnOneCore(bool oneCore) {
  static cpu_set_t everyCore = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  cpu_set_t set = everyCore;
  if (oneCore) {
    const int current = sched_getcpu();
    CPU_ZERO(&set);
    CPU_SET(current >= 0 && CPU_ISSET(current, &everyCore) ? current : 0, &set);
  }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}
#endif

// ---- futex_pingpong ----------------------------------------------------------------------------

#if !defined(_WIN32)
void FutexPingPong::Flag::set() {
  word_.store(1, std::memory_order_release);
  syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void FutexPingPong::Flag::wait() {
  while (word_.exchange(0, std::memory_order_acquire) == 0)
    syscall(SYS_futex, &word_, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

FutexPingPong::FutexPingPong()
    : partner_([this] {
        for (;;) {
          ping_.wait();
          if (stop_.load(std::memory_order_relaxed)) return;
          pong_.set();
        }
      }) {}

FutexPingPong::~FutexPingPong() {
  stop_ = true;
  ping_.set();
  partner_.join();
}

void FutexPingPong::roundTrip() {
  ping_.set();
  pong_.wait();
}
#endif

// ---- event_pingpong ----------------------------------------------------------------------------

EventPingPong::EventPingPong() : ping_(platform::createEvent()), pong_(platform::createEvent()) {
  thread_ = platform::createThread(&EventPingPong::partner, this);
}

EventPingPong::~EventPingPong() {
  stop_ = true;
  platform::setEvent(ping_);
  platform::waitThread(thread_, platform::kWaitForever);
  platform::closeThread(thread_);
  platform::closeEvent(ping_);
  platform::closeEvent(pong_);
}

unsigned long LUMASET_THREAD_ENTRY EventPingPong::partner(void* self) {
  auto* pair = static_cast<EventPingPong*>(self);
  for (;;) {
    platform::waitEvent(pair->ping_, platform::kWaitForever);
    if (pair->stop_) return 0;
    platform::setEvent(pair->pong_);
  }
}

void EventPingPong::roundTrip() {
  platform::setEvent(ping_);
  platform::waitEvent(pong_, platform::kWaitForever);
}

// ---- handoff -----------------------------------------------------------------------------------

namespace {

alignas(8) std::array<std::uint8_t, 0x80> handoffRecord{};
HostScript* handoffTwin() { return reinterpret_cast<HostScript*>(handoffRecord.data()); }

void LUMASET_HOST_THISCALL idleProcessCommand(HostScript*) {}

unsigned long LUMASET_THREAD_ENTRY yieldingHead(void* parameter) {
  auto* self = static_cast<lumaset::ScriptThread*>(parameter);
  lumaset::waitForFirstWake(self);
  for (;;) lumaset::yieldFor(self, 0);
}

void handoffFirstScript() {
  lumaset::initThreadList();
  lumaset::startHeadScriptThread(&yieldingHead);
}

}  // namespace

Handoff::Handoff() {
  lumaset::attachSubstituteHost(&idleProcessCommand, reinterpret_cast<std::uintptr_t>(handoffRecord.data()));
  lumaset::setFirstScript(&handoffFirstScript);
  lumaset::onScriptReset();  // whatever ran before, the next step runs the first script
  lumaset::setInstructionField(handoffTwin(), 0);
  lumaset::onScriptStep(handoffTwin());  // the first script
  lumaset::onScriptStep(handoffTwin());  // the head's first turn, once it is ready
}

Handoff::~Handoff() {
  lumaset::onScriptShutdown();
  lumaset::onScriptReset();
}

void Handoff::roundTrip() { lumaset::onScriptStep(handoffTwin()); }

// ---- main_step ---------------------------------------------------------------------------------

namespace {

// The threads a fresh start makes ahead start up while the host loads the game, long before its
// first step; here nothing else happens in between, so the step waits until they have.
void awaitThreadsMadeAhead() {
  const auto until = Clock::now() + std::chrono::seconds(1);
  while (lumaset::standbyThreadsStartedUp() < lumaset::kStandbyThreads && Clock::now() < until)
    std::this_thread::yield();
}

}  // namespace

void MainStep::TimedSystem::stepScript(HostScript* record) {
  const auto began = Clock::now();
  native.stepScript(record);
  lastStep = Clock::now() - began;
}

namespace {
substitute::HostOptions leanHost() {
  substitute::HostOptions options;
  options.keepHistory = false;
  return options;
}
}  // namespace

MainStep::MainStep() : host_(std::make_unique<substitute::SubstituteHost>(system_, leanHost())) {}

std::chrono::nanoseconds MainStep::freshStartAndStep() {
  system_.attach(*host_);  // another host may have been attached since
  host_->freshStart();
  awaitThreadsMadeAhead();
  host_->runFrame();  // one record: the world-setup script's step alone
  return system_.lastStep;
}

std::chrono::nanoseconds MainStep::literalFreshStartAndStep() {
  system_.attach(*host_);
  host_->freshStart();
  lumaset::retireStandbyThreads();
  host_->runFrame();
  return system_.lastStep;
}

// ---- system_step -------------------------------------------------------------------------------

namespace {
alignas(8) std::array<std::uint8_t, 0x80> systemStepRecord{};
}  // namespace

std::chrono::nanoseconds SystemStep::freshStartAndStep() {
  auto* record = reinterpret_cast<HostScript*>(systemStepRecord.data());
  lumaset::installSystemScripts();  // another workload may have set its own first script since
  lumaset::attachSubstituteHost(&idleProcessCommand, reinterpret_cast<std::uintptr_t>(systemStepRecord.data()));
  lumaset::onScriptReset();  // the host's fresh start, as main_step's host calls it
  awaitThreadsMadeAhead();
  lumaset::setInstructionField(record, 0);
  const auto began = Clock::now();
  lumaset::onScriptStep(record);
  return Clock::now() - began;
}

// ---- fresh_starts ------------------------------------------------------------------------------

FreshStarts::FreshStarts() : host_(std::make_unique<substitute::SubstituteHost>(system_, leanHost())) {}

std::chrono::nanoseconds FreshStarts::play(int runs) {
  system_.attach(*host_);  // another host may have been attached since
  const auto began = Clock::now();
  for (int run = 0; run < runs; ++run) {
    host_->runUntil(host_->now() + 1000);
    host_->freshStart();
  }
  return Clock::now() - began;
}

// ---- thread_start ------------------------------------------------------------------------------

unsigned long LUMASET_THREAD_ENTRY ThreadStart::waitOnce(void* event) {
  platform::waitEvent(static_cast<platform::Event>(event), platform::kWaitForever);
  return 0;
}

std::chrono::nanoseconds ThreadStart::createAndEnd() {
  const auto began = Clock::now();
  platform::Event wake = platform::createEvent();
  platform::Event done = platform::createEvent();
  platform::Thread thread = platform::createThread(&ThreadStart::waitOnce, wake);
  const auto took = Clock::now() - began;
  platform::setEvent(wake);
  platform::waitThread(thread, platform::kWaitForever);
  platform::closeThread(thread);
  platform::closeEvent(wake);
  platform::closeEvent(done);
  return took;
}

// ---- single_commands ---------------------------------------------------------------------------

SingleCommands::SingleCommands() {
  {
    substitute::NativeSystem native;
    substitute::SubstituteHost recorder(native);
    recorder.runFrame();
    for (const substitute::RecordedCommand& command : recorder.commands()) {
      offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
      arena_.insert(arena_.end(), command.bytes.begin(), command.bytes.end());
    }
  }
  // Room behind the last command: the host may read as far as a command could reach.
  arena_.resize(arena_.size() + lumaset::kCommandBufferSize);
  system_ = std::make_unique<NoSystem>(reinterpret_cast<std::uintptr_t>(arena_.data()));
  host_ = std::make_unique<substitute::SubstituteHost>(*system_, leanHost());
}

std::chrono::nanoseconds SingleCommands::freshStartAndReplay() {
  host_->freshStart();
  return replay();
}

// Creating and ending threads leaves the machine slower for a while: under Wine the commands that
// follow the system's fresh start ran up to 40 % slower in most rounds, whoever issued them. That
// is a cost of the fresh start, which main_step pays; this replay shows it apart.
std::chrono::nanoseconds SingleCommands::threadWorkAndReplay() {
  host_->freshStart();
  lumaset::replaceStandbyThreads();
  awaitThreadsMadeAhead();
  return replay();
}

namespace {

// A thread as a run's scripts need one at the least: it tells it has started, then blocks on its
// event until it is set.
struct BlockedThread {
  platform::Event event = platform::createEvent();
  platform::Thread thread = nullptr;
  std::atomic<bool> blocked{false};

  static unsigned long LUMASET_THREAD_ENTRY blockOnEvent(void* parameter) {
    auto* self = static_cast<BlockedThread*>(parameter);
    self->blocked = true;
    platform::waitEvent(self->event, platform::kWaitForever);
    return 0;
  }
  void start() { thread = platform::createThread(&BlockedThread::blockOnEvent, this); }
  void awaitBlocked() const {
    while (!blocked) std::this_thread::yield();
  }
  ~BlockedThread() {
    platform::setEvent(event);
    platform::waitThread(thread, platform::kWaitForever);
    platform::closeThread(thread);
    platform::closeEvent(event);
  }
};

}  // namespace

std::chrono::nanoseconds SingleCommands::minimalThreadsAndReplay() {
  host_->freshStart();
  BlockedThread threads[2];
  for (BlockedThread& each : threads) each.start();
  for (const BlockedThread& each : threads) each.awaitBlocked();
  return replay();
}

std::chrono::nanoseconds SingleCommands::replay() {
  HostScript* record = host_->addRecord(0);
  const auto began = Clock::now();
  for (std::uint32_t offset : offsets_) {
    lumaset::setInstructionField(record, offset);
    host_->processCommand(record);
  }
  return Clock::now() - began;
}

}  // namespace bench
