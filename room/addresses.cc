// TEMPORARY stand-in, to be replaced by the address picking and the
// platform's interface list of their own branch: it lets the room link
// before they land. With it no address is found, so a room opens only where
// PELORIN_ROOM_ADDRESS names one.
#include "room/addresses.h"

#include "platform/interfaces.h"

namespace pelorin {

std::vector<std::string> roomAddresses(const std::vector<NetInterface>&) { return {}; }

namespace platform {
std::vector<NetInterface> netInterfaces() { return {}; }
}  // namespace platform

}  // namespace pelorin
