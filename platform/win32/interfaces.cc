#include "platform/interfaces.h"

// Winsock before iphlpapi.h, which needs its types; neither through
// windows.h, whose older winsock.h would clash.
#include <winsock2.h>
#include <ws2tcpip.h>
// After the two above.
#include <iphlpapi.h>

#include <string>

#include "platform/win32/wide.h"

namespace pelorin::platform {

namespace {

// The size the system's documentation advises to start with; a machine with
// more adapters says how much it needs, and the list may grow meanwhile.
constexpr ULONG kFirstBufferBytes = 15 * 1024;
constexpr int kListTries = 4;

// The address of an IPv4 or IPv6 entry as text; "" for any other family.
std::string addressText(const SOCKADDR* address) {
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
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // ULONGLONG keeps the adapter records, which hold 64-bit members, aligned.
  std::vector<ULONGLONG> buffer;
  ULONG bytes = kFirstBufferBytes;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < kListTries && status == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.assign(bytes / sizeof(ULONGLONG) + 1, 0);
    bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG));
    status = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &bytes);
  }
  if (status != NO_ERROR) return list;
  for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    std::string name = adapter->FriendlyName ? narrow(adapter->FriendlyName) : "";
    bool up = adapter->OperStatus == IfOperStatusUp;
    bool loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (const auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      if (!unicast->Address.lpSockaddr) continue;
      std::string address = addressText(unicast->Address.lpSockaddr);
      if (address.empty()) continue;
      list.push_back({name, std::move(address), up, loopback});
    }
  }
  return list;
}

}  // namespace pelorin::platform
