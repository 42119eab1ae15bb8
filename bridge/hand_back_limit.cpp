// The product's hand-back limit: a constant, never a word anything could change. Its own member
// of the system library, so that a test program which links the test entry points' version
// (scheduler_testing.cpp, which a test may shorten) takes that one instead, and every other
// program, the DLL first, this one.
#include "bridge/scheduler.h"

namespace lumaset {

std::uint32_t handBackLimitMs() { return kHandBackLimitMs; }

}  // namespace lumaset
