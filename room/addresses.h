#pragma once
// Which of the machine's addresses a room for phones listens on: those of
// the local network only, never loopback and never a public address.
#include <string>
#include <vector>

#include "platform/interfaces.h"

namespace pelorin {

// The IPv4 addresses among `interfaces` that are private (10/8, 172.16/12,
// 192.168/16) or link-local (169.254/16), on interfaces that are up and not
// loopback, without repeats, best first: 192.168 before 10 before 172.16
// before 169.254, and in the system's order within each range. The first is
// the one the board shows.
std::vector<std::string> roomAddresses(const std::vector<NetInterface>& interfaces);

}  // namespace pelorin
