#include "e2e/patched_system.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "e2e/run_guard.h"

namespace e2e {
namespace {

std::uint32_t word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string mismatch(const char* what, const char* reg, std::uint32_t got, std::uint32_t expected) {
  return std::string(what) + ": " + reg + " is " + hex(got) + ", expected " + hex(expected);
}

// The text object the host would pass in ECX; never read.
constexpr std::uint32_t kTextObject = 0x7E470B1E;

}  // namespace

void PatchedSystem::attach(substitute::SubstituteHost& host) { setActiveHost(&host); }
void PatchedSystem::detach() { setActiveHost(nullptr); }

// Each call gets its own canaries, so a register left over from an earlier call cannot pass.
HostCall PatchedSystem::newCall(std::uintptr_t target) {
  const std::uint32_t n = (++sequence_ & 0xFFFFu) << 8;
  HostCall call;
  call.target = target;
  call.in = {0xCA000001u | n, 0xCA000002u | n, 0xCA000003u | n, 0xCA000004u | n,
             0,               0xCA000006u | n, 0xCA000007u | n, 0xCA000008u | n};
  return call;
}

void PatchedSystem::check(bool holds, const std::string& what) {
  if (holds) return;
  std::lock_guard lock(mutex_);
  if (violations_.size() < 50) violations_.push_back(what);
}

std::vector<std::string> PatchedSystem::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

PatchedSystem::StepTimes PatchedSystem::stepTimes() const {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return {steps_, longestStepTicks_ * 1000000 / frequency.QuadPart};
}

void PatchedSystem::checkKeptRegisters(const HostCall& call, const char* what) {
  const Registers& in = call.in;
  const Registers& out = call.out;
  check(out.ebx == in.ebx, mismatch(what, "EBX afterwards", out.ebx, in.ebx));
  check(out.esi == in.esi, mismatch(what, "ESI afterwards", out.esi, in.esi));
  check(out.edi == in.edi, mismatch(what, "EDI afterwards", out.edi, in.edi));
  check(out.ebp == in.ebp, mismatch(what, "EBP afterwards", out.ebp, in.ebp));
}

// The host's CALL at the step site with the record in ECX: the hook answers 1 and never enters
// processCommand from the site; an unpatched host steps its own script there, with the record.
void PatchedSystem::stepScript(HostScript* record) {
  HostCall call = newCall(stepCall(layout_));
  call.in.ecx = word(record);
  LARGE_INTEGER began, ended;
  QueryPerformanceCounter(&began);
  callHost(call);
  QueryPerformanceCounter(&ended);
  ++steps_;
  longestStepTicks_ = std::max(longestStepTicks_, ended.QuadPart - began.QuadPart);
  const char* what = "script step";
  checkKeptRegisters(call, what);
  check(call.out.esp == call.espAtCall, mismatch(what, "ESP afterwards", call.out.esp, call.espAtCall));
  if (!patched_) {
    ++hostStepsRun_;
    check(call.hostStep.entered == 1, "script step: the host's own step did not run");
    if (call.hostStep.entered != 1) return;
    check(call.hostStep.registers.ecx == word(record), mismatch(what, "ECX at processCommand", call.hostStep.registers.ecx, word(record)));
    check(call.hostStep.stackWords[0] == layout_.stepSite,
          mismatch(what, "[ESP] at processCommand", call.hostStep.stackWords[0], static_cast<std::uint32_t>(layout_.stepSite)));
    return;
  }
  check(call.out.eax == 1, mismatch(what, "EAX", call.out.eax, 1));
  check(call.hostStep.entered == 0, "script step: the host's own step ran");
}

// The host routine around the CALL at the site pushes its argument first, so its routine must be
// entered with that argument, the CALL's return address and every general register as the
// caller left them.
void PatchedSystem::lifecycleCall(std::uintptr_t entry, std::uintptr_t site, std::uint32_t argument,
                                  ProbeRecord HostCall::*routine, const char* what) {
  HostCall call = newCall(entry);
  callHost(call);
  const ProbeRecord& entered = call.*routine;
  checkKeptRegisters(call, what);
  check(call.out.esp == call.espAtCall, mismatch(what, "ESP afterwards", call.out.esp, call.espAtCall));
  check(entered.entered == 1, std::string(what) + ": the host routine ran " + std::to_string(entered.entered) + " times");
  if (entered.entered != 1) return;
  const Registers& at = entered.registers;
  const std::uint32_t esp = call.espAtCall - 12;  // return address, argument, the CALL's return address
  check(at.esp == esp, mismatch(what, "ESP at the routine", at.esp, esp));
  check(entered.stackWords[0] == site, mismatch(what, "[ESP] at the routine", entered.stackWords[0], static_cast<std::uint32_t>(site)));
  check(entered.stackWords[1] == argument, mismatch(what, "[ESP+4] at the routine", entered.stackWords[1], argument));
  const std::uint32_t Registers::*regs[] = {&Registers::eax, &Registers::ecx, &Registers::edx, &Registers::ebx,
                                            &Registers::ebp, &Registers::esi, &Registers::edi};
  const char* names[] = {"EAX", "ECX", "EDX", "EBX", "EBP", "ESI", "EDI"};
  for (std::size_t i = 0; i < std::size(regs); ++i)
    check(at.*regs[i] == call.in.*regs[i],
          mismatch(what, (std::string(names[i]) + " at the routine").c_str(), at.*regs[i], call.in.*regs[i]));
}

void PatchedSystem::scriptsShutdown() {
  runEndsByShutdown();
  lifecycleCall(shutdownEntry(layout_), layout_.shutdownSite, kShutdownArgument, &HostCall::shutdownRoutine,
                "shutdown");
}

void PatchedSystem::scriptsFreshStart() {
  runEndsByFreshStart();
  lifecycleCall(freshStartEntry(layout_), layout_.resetSite, kFreshStartArgument, &HostCall::freshStartRoutine,
                "fresh start");
}

// The host's text lookup, called with the text object in ECX and the key on the stack; it
// removes the key. A '!' key must be answered without the host's routine; any other key must
// reach it through the replayed entry and come back with exactly its answer.
const char16_t* PatchedSystem::customText(const char* key) {
  HostCall call = newCall(textLookupEntry(layout_));
  call.in.ecx = kTextObject;
  call.hasStackArgument = 1;
  call.stackArgument = word(key);
  callHost(call);
  const char* what = "text lookup";
  checkKeptRegisters(call, what);
  check(call.out.esp == call.espAtCall + 4, mismatch(what, "ESP afterwards", call.out.esp, call.espAtCall + 4));
  const HostTextRecord& host = call.hostText;
  const bool answeredBySystem = patched_ && key[0] == '!';
  if (answeredBySystem) {
    check(host.entered == 0, std::string(what) + ": the host's routine was entered for " + key);
    check(call.out.eax != 0, std::string(what) + ": no text for " + key);
    return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(call.out.eax));
  }
  check(host.entered == 1, std::string(what) + ": the host's routine did not run for \"" + key + "\"");
  if (host.entered != 1) return nullptr;
  check(host.registers.ebx == kTextObject, mismatch(what, "EBX behind the entry", host.registers.ebx, kTextObject));
  check(host.savedEbx == call.in.ebx, mismatch(what, "pushed EBX", host.savedEbx, call.in.ebx));
  check(host.savedEbp == call.in.ebp, mismatch(what, "pushed EBP", host.savedEbp, call.in.ebp));
  check(host.key == word(key), mismatch(what, "key", host.key, word(key)));
  check(call.out.eax == host.result, mismatch(what, "EAX", call.out.eax, host.result));
  return nullptr;
}

}  // namespace e2e
