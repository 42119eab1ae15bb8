#pragma once
// What the benchmarks time, shared by lumaset-bench (natively, with Google Benchmark) and the
// Windows timing program (under Wine, with the real Win32 services). Each workload is paired with
// the floor it is judged against:
//
//   handoff          one step of a twin through the scheduler: wake the script thread, which
//                    issues its wait and hands the turn back      vs  event_pingpong
//   event_pingpong   the same round trip over two bare platform events, nothing else
//   main_step        the host's first step after a fresh start: the world-setup script's 789
//                    commands, issued through the system              vs  single_commands
//   single_commands  the same 789 encoded commands handed to the substitute host's
//                    processCommand one by one, on a new world, with nothing else before them
//   replay_after_fresh_start  the same replay right after a fresh start's thread work
//                    vs  single_commands: what that thread work leaves the host's commands to
//                    pay, shown beside the step and not taken out of its floor
//   replay_after_minimal_threads  the same replay right after the least thread work any run
//                    needs: two threads created with the default stack, each blocked on its
//                    auto-reset event. MAIN's step's fair floor: under Wine each new thread's
//                    start clears a fixed 960 KB of its stack, whatever the stack asked for, and
//                    the commands after it run cold whoever issues them
//   literal_main_step  main_step with nothing made ahead: the step creates the head's events and
//                    thread itself, between its commands; what making them ahead saves
//   system_step      main_step right after the same fresh start, on a stand-in host whose
//                    processCommand does nothing  vs  single_commands: the system's own share
//                    of the step, shown
//   fresh_starts/2N  2N runs of a virtual second, each cut by a fresh start  vs  fresh_starts/N:
//                    what the runs cost grows with their number, no faster
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "substitute/native_system.h"
#include "substitute/no_system.h"
#include "substitute/substitute_host.h"

namespace bench {

// Keeps the calling thread, and the threads it creates from now on, on one core (true), or lets
// them run on every core the process may use (false). False when the system refuses.
bool keepOnOneCore(bool oneCore);

#if !defined(_WIN32)
// The floor of every hand-off between two threads: a round trip over two auto-reset flags on bare
// futexes, with a partner thread of its own.
class FutexPingPong {
 public:
  FutexPingPong();
  ~FutexPingPong();
  FutexPingPong(const FutexPingPong&) = delete;
  FutexPingPong& operator=(const FutexPingPong&) = delete;
  void roundTrip();

 private:
  class Flag {
   public:
    void set();
    void wait();

   private:
    std::atomic<std::uint32_t> word_{0};
  };
  Flag ping_, pong_;
  std::atomic<bool> stop_{false};
  std::thread partner_;
};
#endif

class EventPingPong {
 public:
  EventPingPong();
  ~EventPingPong();
  EventPingPong(const EventPingPong&) = delete;
  EventPingPong& operator=(const EventPingPong&) = delete;
  void roundTrip();

 private:
  static unsigned long LUMASET_THREAD_ENTRY partner(void* self);
  lumaset::platform::Event ping_;
  lumaset::platform::Event pong_;
  lumaset::platform::Thread thread_ = nullptr;
  bool stop_ = false;  // read by the partner only after a ping
};

// A stand-in host whose processCommand does nothing, so that only the scheduler is timed: one
// record, the twin of a head thread that yields 0 ms on every turn.
class Handoff {
 public:
  Handoff();
  ~Handoff();
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;
  void roundTrip();
};

// The substitute host with the system's own scripts, lean (no history): each fresh start gives a
// new world, and the step that follows runs the world-setup script.
class MainStep {
 public:
  MainStep();
  // A fresh start (not timed), then the first step; returns how long that step took.
  std::chrono::nanoseconds freshStartAndStep();
  // The same, with the threads made ahead retired before the step, so that it makes its own.
  std::chrono::nanoseconds literalFreshStartAndStep();

 private:
  class TimedSystem final : public substitute::SystemHooks {
   public:
    void attach(substitute::SubstituteHost& host) override { native.attach(host); }
    void detach() override { native.detach(); }
    std::uintptr_t scriptSpaceBase() const override { return native.scriptSpaceBase(); }
    void stepScript(HostScript* record) override;
    void scriptsShutdown() override { native.scriptsShutdown(); }
    void scriptsFreshStart() override { native.scriptsFreshStart(); }
    const char16_t* customText(const char* key) override { return native.customText(key); }

    substitute::NativeSystem native;
    std::chrono::nanoseconds lastStep{0};
  };
  TimedSystem system_;
  std::unique_ptr<substitute::SubstituteHost> host_;
};

// The system's own share of main_step: the same fresh start with its thread work, then the
// world-setup script's step, on a stand-in host whose processCommand does nothing.
class SystemStep {
 public:
  // A fresh start (not timed), then the first step; returns how long that step took.
  std::chrono::nanoseconds freshStartAndStep();
};

// Runs of a virtual second on the substitute host with the system's own scripts, each ended by a
// fresh start, as a game restarted again and again.
class FreshStarts {
 public:
  FreshStarts();
  // The real time `runs` runs took, one after another.
  std::chrono::nanoseconds play(int runs);

 private:
  substitute::NativeSystem system_;
  std::unique_ptr<substitute::SubstituteHost> host_;
};

// What a start would spend on the operating system inside its step if no thread had been made
// ahead: two events and a thread, created. The fresh start makes them now, outside the step.
class ThreadStart {
 public:
  // Creates them (timed), then lets the thread end and releases everything (not timed).
  std::chrono::nanoseconds createAndEnd();

 private:
  static unsigned long LUMASET_THREAD_ENTRY waitOnce(void* event);
};

// The world-setup script's commands as the host received them, replayed on a lean substitute
// host without the system: each replay on a new world, as after a fresh start.
class SingleCommands {
 public:
  SingleCommands();
  std::size_t commands() const { return offsets_.size(); }
  // A new world (not timed), then every command once; returns how long the commands took.
  std::chrono::nanoseconds freshStartAndReplay();
  // The same, but between the new world and the replay the system's fresh start makes its
  // threads ahead and they start up, as before main_step (not timed).
  std::chrono::nanoseconds threadWorkAndReplay();
  // The same, after two threads of the platform's own, each blocked on its event (not timed);
  // they end after the replay.
  std::chrono::nanoseconds minimalThreadsAndReplay();

 private:
  std::chrono::nanoseconds replay();

  using NoSystem = substitute::NoSystem;
  std::vector<std::uint8_t> arena_;     // the commands, back to back
  std::vector<std::uint32_t> offsets_;  // of each command in the arena
  std::unique_ptr<NoSystem> system_;
  std::unique_ptr<substitute::SubstituteHost> host_;
};

}  // namespace bench
