#pragma once
// One HTTP request at a time: the loopback probe, the quit request and the
// site channel.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace pelorin::platform {

struct HttpReply {
  bool ok = false;  // a reply came (any status)
  long status = 0;
  std::string body;  // at most maxBytes
  std::string error;
};
// `headers` are whole lines ("Name: value"). The whole exchange ends by
// `deadline`; a longer body is cut at `maxBytes` and still counts as a reply.
HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes);

}  // namespace pelorin::platform
