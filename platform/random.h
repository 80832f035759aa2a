#pragma once
// The system's cryptographic random source.
#include <cstddef>

namespace pelorin::platform {

// Fills `out` with `size` random bytes; false on failure.
bool randomBytes(void* out, std::size_t size);

}  // namespace pelorin::platform
