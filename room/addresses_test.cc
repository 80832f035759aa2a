#include "room/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interfaces.h"
#include "platform/posix/net_namespace.h"
#include "testing/poll.h"

namespace pelorin {
namespace {

NetInterface up(const std::string& name, const std::string& address) {
  return {name, address, true, false};
}
NetInterface down(const std::string& name, const std::string& address) {
  return {name, address, false, false};
}
NetInterface loopback(const std::string& address) { return {"lo", address, true, true}; }

struct Case {
  const char* what;
  std::vector<NetInterface> interfaces;
  std::vector<std::string> picked;
};

const Case kCases[] = {
    {"nothing listed", {}, {}},
    {"192.168 before 10 before 172.16 before 169.254, whatever the system's order",
     {up("eth1", "172.16.0.5"), up("eth2", "169.254.3.4"), up("eth0", "10.0.0.2"),
      up("wlan0", "192.168.1.23")},
     {"192.168.1.23", "10.0.0.2", "172.16.0.5", "169.254.3.4"}},
    {"the system's order within a range",
     {up("eth0", "10.2.0.1"), up("wlan0", "192.168.5.1"), up("wg0", "10.1.0.1"),
      up("eth1", "192.168.0.9")},
     {"192.168.5.1", "192.168.0.9", "10.2.0.1", "10.1.0.1"}},
    {"172.16/12 ends at 172.16.0.0 and 172.31.255.255",
     {up("a", "172.15.255.255"), up("b", "172.16.0.0"), up("c", "172.31.255.254"),
      up("d", "172.32.0.1")},
     {"172.16.0.0", "172.31.255.254"}},
    {"the neighbours of the other ranges are outside",
     {up("a", "192.167.255.1"), up("b", "192.169.0.1"), up("c", "9.255.255.255"),
      up("d", "11.0.0.1"), up("e", "169.253.1.1"), up("f", "169.255.0.1"),
      up("g", "10.255.255.254")},
     {"10.255.255.254"}},
    {"public and shared (100.64/10) addresses are never picked",
     {up("eth0", "8.8.8.8"), up("tailscale0", "100.64.0.1"), up("eth1", "203.0.113.5"),
      up("ppp0", "1.2.3.4")},
     {}},
    {"loopback by flag or by address is never picked",
     {loopback("127.0.0.1"), up("dummy0", "127.0.0.2"), loopback("192.168.1.5"),
      up("eth0", "10.0.0.9")},
     {"10.0.0.9"}},
    {"interfaces that are down are left out",
     {down("eth0", "192.168.1.5"), up("wlan0", "10.1.1.1"), down("eth1", "172.20.0.1")},
     {"10.1.1.1"}},
    {"IPv6 entries are ignored, IPv4-mapped ones too",
     {up("wlan0", "fe80::1c2a:3bff:fe4d:5e6f"), up("wlan0", "fd00::5"),
      up("wlan0", "::ffff:192.168.1.2"), up("wlan0", "192.168.1.3")},
     {"192.168.1.3"}},
    {"an address on two interfaces comes once, at its first place",
     {up("eth0", "10.0.0.4"), up("wlan0", "192.168.1.7"), up("br0", "10.0.0.4"),
      up("wlan1", "192.168.1.7")},
     {"192.168.1.7", "10.0.0.4"}},
    {"text that is not a plain dotted address is refused",
     {up("a", "192.168.1"), up("b", "192.168.1.1.1"), up("c", "192.168.01.1"),
      up("d", "192.168.1.256"), up("e", "192.168.1.1 "), up("f", ""), up("g", "192.168.1.x"),
      up("h", "192.168..1"), up("i", "+192.168.1.1"), up("j", "192.168.1.0001")},
     {}},
    // A docker bridge is a local network like any other: kept, and shown
    // only when nothing better is there.
    {"a docker bridge comes after the Wi-Fi",
     {up("docker0", "172.17.0.1"), up("wlan0", "192.168.1.23"), up("br-4f2a", "172.18.0.1")},
     {"192.168.1.23", "172.17.0.1", "172.18.0.1"}},
    {"a docker bridge alone is what there is",
     {loopback("127.0.0.1"), up("docker0", "172.17.0.1")},
     {"172.17.0.1"}},
    {"a VPN's private address comes after the home network",
     {up("tun0", "10.8.0.6"), up("wlan0", "192.168.0.14")},
     {"192.168.0.14", "10.8.0.6"}},
};

TEST(RoomAddresses, PicksLocalNetworkAddressesBestFirst) {
  for (const Case& c : kCases) {
    EXPECT_EQ(roomAddresses(c.interfaces), c.picked) << c.what;
  }
}

// The machine's own list, in a network namespace of the test's own: a home
// network, a VPN-like private address, a public address, and a private one
// on an interface without a carrier.
TEST(RoomAddresses, PicksFromTheSystemsOwnList) {
  const std::vector<std::vector<std::string>> interfaces = {
      {"link", "add", "lan0", "type", "veth", "peer", "name", "vpn0"},
      {"addr", "add", "10.44.0.7/16", "dev", "vpn0"},
      {"addr", "add", "192.168.77.5/24", "dev", "lan0"},
      {"link", "set", "lan0", "up"},
      {"link", "set", "vpn0", "up"},
      {"link", "add", "pub0", "type", "veth", "peer", "name", "pub1"},
      {"addr", "add", "203.0.113.9/24", "dev", "pub0"},
      {"link", "set", "pub0", "up"},
      {"link", "set", "pub1", "up"},
      {"link", "add", "off0", "type", "veth", "peer", "name", "off1"},
      {"addr", "add", "192.168.88.1/24", "dev", "off0"},
      {"link", "set", "off0", "up"},
  };
  const std::vector<std::string> expected = {"192.168.77.5", "10.44.0.7"};
  std::vector<std::string> picked;
  platform::NamespaceRun run = platform::inOwnNetNamespace(interfaces, [&] {
    // Until the new links report their carrier, fewer addresses qualify.
    testing::eventually([&] {
      picked = roomAddresses(platform::netInterfaces());
      return picked == expected;
    });
  });
  if (run.refused) GTEST_SKIP() << run.why;
  ASSERT_TRUE(run.ran) << run.why;
  EXPECT_EQ(picked, expected);
}

}  // namespace
}  // namespace pelorin
