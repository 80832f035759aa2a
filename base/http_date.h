#pragma once
// The date form of HTTP headers ("Sun, 06 Nov 1994 08:49:37 GMT").
#include <chrono>
#include <string>

namespace pelorin {

std::string httpDate(std::chrono::system_clock::time_point when);

}  // namespace pelorin
