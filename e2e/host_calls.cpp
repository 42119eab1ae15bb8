#include "e2e/host_calls.h"

#include <cstddef>

#include "bridge/host_interface.h"
#include "e2e/host_image.h"
#include "e2e/run_guard.h"
#include "substitute/substitute_host.h"

namespace e2e {
namespace {

// Offsets the trampoline below uses.
static_assert(offsetof(HostCall, target) == 0);
static_assert(offsetof(HostCall, in) == 4);
static_assert(offsetof(HostCall, hasStackArgument) == 36);
static_assert(offsetof(HostCall, stackArgument) == 40);
static_assert(offsetof(HostCall, espAtCall) == 76);
static_assert(offsetof(HostCall, harnessEsp) == 80);
static_assert(offsetof(Registers, ecx) == 4 && offsetof(Registers, edi) == 28);

// What pushal leaves on the stack, lowest address first.
struct PushedRegisters {
  std::uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
};

Registers unpushed(const PushedRegisters& p) { return {p.eax, p.ecx, p.edx, p.ebx, p.esp, p.ebp, p.esi, p.edi}; }

std::uint32_t stackWord(std::uint32_t esp, std::uint32_t offset) {
  return *reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(esp + offset));
}

thread_local HostCall* currentCall = nullptr;
substitute::SubstituteHost* currentHost = nullptr;

enum Probe : int { hostStepProbe, shutdownProbe, freshStartProbe };

#define E2E_FROM_HOST_CODE [[gnu::used, gnu::force_align_arg_pointer]]

E2E_FROM_HOST_CODE std::uint32_t hostCallReturned(const PushedRegisters* pushed) asm("e2e_host_call_returned");
E2E_FROM_HOST_CODE void probeEntered(const PushedRegisters* pushed, int probe) asm("e2e_probe_entered");
E2E_FROM_HOST_CODE std::uint32_t hostTextEntered(const PushedRegisters* pushed) asm("e2e_host_text_entered");
E2E_FROM_HOST_CODE void processCommandEntered(const PushedRegisters* pushed) asm("e2e_process_command_entered");

std::uint32_t hostCallReturned(const PushedRegisters* pushed) {
  currentCall->out = unpushed(*pushed);
  return currentCall->harnessEsp;
}

void probeEntered(const PushedRegisters* pushed, int probe) {
  if (currentCall == nullptr) return;
  ProbeRecord& record = probe == hostStepProbe   ? currentCall->hostStep
                        : probe == shutdownProbe ? currentCall->shutdownRoutine
                                                 : currentCall->freshStartRoutine;
  ++record.entered;
  record.registers = unpushed(*pushed);
  record.stackWords[0] = stackWord(pushed->esp, 0);
  record.stackWords[1] = stackWord(pushed->esp, 4);
}

// Behind the text lookup's entry bytes: the routine's locals, then the pushed EBP and EBX, the
// return address and the key.
std::uint32_t hostTextEntered(const PushedRegisters* pushed) {
  const std::uint32_t key = stackWord(pushed->esp, 0x4C);
  const char16_t* text = currentHost->world().hostText(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(key)));
  const auto result = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text));
  if (currentCall == nullptr) return result;
  HostTextRecord& record = currentCall->hostText;
  ++record.entered;
  record.registers = unpushed(*pushed);
  record.savedEbp = stackWord(pushed->esp, 0x40);
  record.savedEbx = stackWord(pushed->esp, 0x44);
  record.key = key;
  record.result = result;
  return result;
}

// The caller's return address tells the host's own step from a command the system hands over. A
// command from a thread whose run has ended never reaches the host.
void processCommandEntered(const PushedRegisters* pushed) {
  if (inHostImage(stackWord(pushed->esp, 0))) {
    probeEntered(pushed, hostStepProbe);
    return;
  }
  if (!admitCommand()) return;
  currentHost->processCommand(reinterpret_cast<HostScript*>(static_cast<std::uintptr_t>(pushed->ecx)));
}

// void trampoline(HostCall*), cdecl. Keeps the harness's own EBX, ESI, EDI and EBP, loads the
// call's registers, "calls" the target by pushing the return address itself (EAX is loaded
// last, so no register is left to call through) and hands the registers as the target returned
// them to hostCallReturned, which answers the harness's stack pointer.
[[gnu::naked]] void trampoline(HostCall*) {
  asm("pushl %ebp\n\t"
      "pushl %ebx\n\t"
      "pushl %esi\n\t"
      "pushl %edi\n\t"
      "movl 20(%esp), %eax\n\t"
      "movl %esp, 80(%eax)\n\t"
      "cmpl $0, 36(%eax)\n\t"
      "je 1f\n\t"
      "pushl 40(%eax)\n"
      "1:\n\t"
      "movl %esp, 76(%eax)\n\t"
      "pushl $2f\n\t"
      "pushl 0(%eax)\n\t"
      "movl 8(%eax), %ecx\n\t"
      "movl 12(%eax), %edx\n\t"
      "movl 16(%eax), %ebx\n\t"
      "movl 24(%eax), %ebp\n\t"
      "movl 28(%eax), %esi\n\t"
      "movl 32(%eax), %edi\n\t"
      "movl 4(%eax), %eax\n\t"
      "ret\n"
      "2:\n\t"
      "pushal\n\t"
      "pushl %esp\n\t"
      "call e2e_host_call_returned\n\t"
      "movl %eax, %esp\n\t"
      "popl %edi\n\t"
      "popl %esi\n\t"
      "popl %ebx\n\t"
      "popl %ebp\n\t"
      "ret");
}

// processCommand: the record in ECX, nothing on the stack; keeps every register but EAX, which
// answers 0.
[[gnu::naked]] void processCommand() {
  asm("pushal\n\t"
      "pushl %esp\n\t"
      "call e2e_process_command_entered\n\t"
      "addl $4, %esp\n\t"
      "popal\n\t"
      "xorl %eax, %eax\n\t"
      "ret");
}

#define E2E_LIFECYCLE_ROUTINE(name, probe)  \
  [[gnu::naked]] void name() {              \
    asm("pushal\n\t"                        \
        "pushl $" #probe "\n\t"             \
        "leal 4(%esp), %eax\n\t"            \
        "pushl %eax\n\t"                    \
        "call e2e_probe_entered\n\t"        \
        "addl $8, %esp\n\t"                 \
        "popal\n\t"                         \
        "ret");                             \
  }
E2E_LIFECYCLE_ROUTINE(shutdownRoutine, 1)
E2E_LIFECYCLE_ROUTINE(freshStartRoutine, 2)
static_assert(shutdownProbe == 1 && freshStartProbe == 2);

// The host's text lookup behind its seven entry bytes: answers the host's own text, undoes the
// entry and removes its one stack argument.
[[gnu::naked]] void textLookupRest() {
  asm("pushal\n\t"
      "pushl %esp\n\t"
      "call e2e_host_text_entered\n\t"
      "addl $4, %esp\n\t"
      "movl %eax, 28(%esp)\n\t"
      "popal\n\t"
      "addl $0x40, %esp\n\t"
      "popl %ebp\n\t"
      "popl %ebx\n\t"
      "ret $4");
}

std::uintptr_t address(void (*routine)()) { return reinterpret_cast<std::uintptr_t>(routine); }

}  // namespace

void callHost(HostCall& call) {
  HostCall* outer = currentCall;
  currentCall = &call;
  trampoline(&call);
  currentCall = outer;
}

HostRoutines hostRoutines() {
  return {address(&processCommand), address(&shutdownRoutine), address(&freshStartRoutine), address(&textLookupRest)};
}

void setActiveHost(substitute::SubstituteHost* host) { currentHost = host; }
substitute::SubstituteHost* activeHost() { return currentHost; }

}  // namespace e2e
