#pragma once
// Waiting on an event rather than on time.
#include <chrono>
#include <thread>

namespace pelorin::testing {

// Polls `done` until it is true (true) or `limit` passes (false).
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace pelorin::testing
