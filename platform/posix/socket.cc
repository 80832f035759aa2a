#include "platform/socket.h"

#include <sys/socket.h>

namespace pelorin::platform {

bool prepareListeningSocket(std::uintptr_t handle) {
  int on = 1;
  return ::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

}  // namespace pelorin::platform
