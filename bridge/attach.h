#pragma once
// Attachment outside the host game: the substitute host hands over its own processCommand and the
// script-space base it reads commands relative to. Inside the host, DllMain attaches instead.
#include <cstdint>

#include "bridge/host_interface.h"

namespace lumaset {

void attachSubstituteHost(ProcessCommandFn processCommand, std::uintptr_t scriptSpaceBase);

#if defined(_WIN32)
// Attachment inside the host: patches all four sites, or nothing when the host is neither known
// build.
void attachToHost();
#endif

}  // namespace lumaset
