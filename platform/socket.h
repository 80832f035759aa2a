#pragma once
// Options of the program's own sockets that differ between systems.
#include <cstdint>

namespace pelorin::platform {

// Readies a listening TCP socket (the system's handle of an open, unbound
// socket) so that no other process can bind its port, while a restart of
// ours can bind it again at once. On POSIX that is SO_REUSEADDR (never
// SO_REUSEPORT, which would share the port); on Windows SO_EXCLUSIVEADDRUSE
// (never SO_REUSEADDR, which there lets another process take the port).
// False when the system refused.
bool prepareListeningSocket(std::uintptr_t handle);

}  // namespace pelorin::platform
