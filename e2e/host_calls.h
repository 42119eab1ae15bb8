#pragma once
// Register-level calls into the laid-down host code, and the probes that stand for the host's
// own routines behind it. A call loads every general register with a value of the caller's
// choosing, enters the host code like a host CALL would, and records every register as the call
// returned; each probe records the registers and stack it was entered with. What is recorded
// belongs to the calling thread's current call, so script threads may call in (the host looks
// texts up while it executes their commands) while the host thread waits inside a step.
#include <cstdint>

namespace substitute {
class SubstituteHost;
}

namespace e2e {

// In the order of the x86 register numbers.
struct Registers {
  std::uint32_t eax, ecx, edx, ebx, esp, ebp, esi, edi;
};

// A host routine that sits behind a patched CALL or the text lookup's entry.
struct ProbeRecord {
  int entered = 0;
  Registers registers{};        // as the routine was entered (esp included)
  std::uint32_t stackWords[2]{};  // [esp] and [esp+4] at entry
};

struct HostTextRecord {
  int entered = 0;
  Registers registers{};    // behind the replayed entry bytes
  std::uint32_t savedEbp = 0;  // what the entry bytes pushed
  std::uint32_t savedEbx = 0;
  std::uint32_t key = 0;       // the stack argument
  std::uint32_t result = 0;    // what the host's own lookup answered
};

struct HostCall {
  std::uintptr_t target = 0;
  Registers in{};  // esp is not loaded
  std::uint32_t hasStackArgument = 0;
  std::uint32_t stackArgument = 0;

  Registers out{};
  std::uint32_t espAtCall = 0;  // just before the return address was pushed
  std::uint32_t harnessEsp = 0;

  ProbeRecord hostStep;  // processCommand entered from the host's own code: the host's own step
  ProbeRecord shutdownRoutine;
  ProbeRecord freshStartRoutine;
  HostTextRecord hostText;
};

// Runs the call on the calling thread.
void callHost(HostCall& call);

// The host's own routines, for the laid-down code to lead to. processCommand executes the
// commands the system hands it; entered from the host's own code (the step site's CALL, when
// nothing is patched), it is the host stepping a script of its own, which the fake host has not:
// it records the entry and does nothing.
struct HostRoutines {
  std::uintptr_t processCommand;
  std::uintptr_t shutdownRoutine;
  std::uintptr_t freshStartRoutine;
  std::uintptr_t textLookupRest;
};
HostRoutines hostRoutines();

// The host whose interpreter processCommand hands commands to and whose texts the host's own
// lookup answers.
void setActiveHost(substitute::SubstituteHost* host);
substitute::SubstituteHost* activeHost();

}  // namespace e2e
