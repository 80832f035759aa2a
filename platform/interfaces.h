#pragma once
// The machine's network interfaces and their addresses.
#include <vector>

#include "room/addresses.h"

namespace pelorin::platform {

// One entry for each address of each interface, in the system's order;
// empty when the system cannot list them.
std::vector<NetInterface> netInterfaces();

}  // namespace pelorin::platform
