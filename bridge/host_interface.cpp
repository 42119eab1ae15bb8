/*
 * Holds the mutable address table that executeCommand reads afresh on each call.
 */
#include "bridge/host_interface.h"

namespace lumaset {

HostAddressTable hostAddresses = kBuildAAddresses;

}  // namespace lumaset
