#include "platform/interfaces.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/net_namespace.h"
#include "testing/poll.h"

namespace pelorin::platform {
namespace {

std::optional<NetInterface> entry(const std::vector<NetInterface>& list, const std::string& name,
                                  const std::string& address) {
  for (const NetInterface& item : list) {
    if (item.name == name && item.address == address) return item;
  }
  return std::nullopt;
}

// Two pairs of linked interfaces: room0/room1 both switched on, so both carry;
// off0 switched on but its peer off1 left off, so off0 has no carrier.
const std::vector<std::vector<std::string>> kInterfaces = {
    {"link", "add", "room0", "type", "veth", "peer", "name", "room1"},
    {"addr", "add", "192.168.77.5/24", "dev", "room0"},
    {"-6", "addr", "add", "fd00::5/64", "dev", "room0", "nodad"},
    {"addr", "add", "10.44.0.7/16", "dev", "room1"},
    {"link", "set", "room0", "up"},
    {"link", "set", "room1", "up"},
    {"link", "add", "off0", "type", "veth", "peer", "name", "off1"},
    {"addr", "add", "192.168.88.1/24", "dev", "off0"},
    {"link", "set", "off0", "up"},
};

TEST(NetInterfaces, ListsEveryAddressWithItsInterfacesState) {
  NamespaceRun run = inOwnNetNamespace(kInterfaces, [] {
    std::vector<NetInterface> list;
    // The carrier of a new link is reported a moment after it is switched on.
    bool carrying = testing::eventually([&] {
      list = netInterfaces();
      auto a = entry(list, "room0", "192.168.77.5"), b = entry(list, "room1", "10.44.0.7");
      return a && a->up && b && b->up;
    });
    ASSERT_TRUE(carrying) << "room0 and room1 never reported up";

    auto lo = entry(list, "lo", "127.0.0.1");
    ASSERT_TRUE(lo);
    EXPECT_TRUE(lo->up);
    EXPECT_TRUE(lo->loopback);

    auto room0 = entry(list, "room0", "192.168.77.5");
    EXPECT_FALSE(room0->loopback);
    auto v6 = entry(list, "room0", "fd00::5");
    ASSERT_TRUE(v6) << "the IPv6 address is listed too";
    EXPECT_TRUE(v6->up);

    auto off = entry(list, "off0", "192.168.88.1");
    ASSERT_TRUE(off) << "an interface without a carrier is still listed";
    EXPECT_FALSE(off->up);
    EXPECT_FALSE(off->loopback);
  });
  if (run.refused) GTEST_SKIP() << run.why;
  EXPECT_TRUE(run.ran) << run.why;
}

}  // namespace
}  // namespace pelorin::platform
