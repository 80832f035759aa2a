#pragma once
// The machine's network interfaces and their addresses.
#include <string>
#include <vector>

namespace pelorin {

struct NetInterface {
  std::string name;     // as the system names it ("wlan0", "Wi-Fi")
  std::string address;  // IPv4 in dotted form, or IPv6 text
  bool up = false;
  bool loopback = false;
};

namespace platform {

// One entry for each address of each interface, in the system's order;
// empty when the system cannot list them.
std::vector<NetInterface> netInterfaces();

}  // namespace platform
}  // namespace pelorin
