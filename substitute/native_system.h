#pragma once
// The system as the native build reaches it: direct calls into the hook logic, with the
// substitute's processCommand and key state handed over at attachment.
#include "substitute/substitute_host.h"

namespace substitute {

class NativeSystem final : public SystemHooks {
 public:
  void attach(SubstituteHost& host) override;
  void detach() override;
  std::uintptr_t scriptSpaceBase() const override;
  void stepScript(HostScript* record) override;
  void scriptsShutdown() override;
  void scriptsFreshStart() override;
  const char16_t* customText(const char* key) override;
};

}  // namespace substitute
