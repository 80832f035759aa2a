#include "platform/socket.h"

#include <winsock2.h>

namespace pelorin::platform {

bool prepareListeningSocket(std::uintptr_t handle) {
  BOOL on = TRUE;
  return ::setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

}  // namespace pelorin::platform
