#include "platform/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pelorin::platform {

namespace {

// The address of an IPv4 or IPv6 entry as text; "" for any other family.
std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return text;
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return text;
  }
  return "";
}

}  // namespace

std::vector<NetInterface> netInterfaces() {
  std::vector<NetInterface> list;
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return list;
  for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    std::string address = addressText(entry->ifa_addr);
    if (address.empty()) continue;
    NetInterface item;
    item.name = entry->ifa_name ? entry->ifa_name : "";
    item.address = std::move(address);
    // Up as Windows means it: switched on and with a carrier. A cable that
    // is out or a bridge with nothing attached is switched on but carries
    // nothing, and a phone could not reach an address there.
    item.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    item.loopback = entry->ifa_flags & IFF_LOOPBACK;
    list.push_back(std::move(item));
  }
  ::freeifaddrs(all);
  return list;
}

}  // namespace pelorin::platform
