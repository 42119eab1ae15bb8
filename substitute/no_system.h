#pragma once
// A host with no system attached: its script space starts at the given base, it steps nothing
// into the system and answers texts from the system's table or its own. For programs that drive
// the substitute host's processCommand directly (the fuzzers, the benchmarks' floors).
#include <cstdint>

#include "bridge/hooks.h"
#include "substitute/substitute_host.h"

namespace substitute {

class NoSystem final : public SystemHooks {
 public:
  explicit NoSystem(std::uintptr_t base) : base_(base) {}
  void attach(SubstituteHost&) override {}
  void detach() override {}
  std::uintptr_t scriptSpaceBase() const override { return base_; }
  void stepScript(HostScript*) override {}
  void scriptsShutdown() override {}
  void scriptsFreshStart() override {}
  const char16_t* customText(const char* key) override { return lumaset::customTextFor(key); }

 private:
  std::uintptr_t base_;
};

}  // namespace substitute
