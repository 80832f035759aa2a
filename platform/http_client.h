#pragma once
// Requests from the program to other HTTP servers: the loopback probe, the
// quit request and the site channel.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace pelorin::platform {

struct HttpReply {
  bool ok = false;  // a reply came (any status)
  long status = 0;
  std::string body;  // at most maxBytes
  bool cut = false;  // the body went on past maxBytes; receiving stopped there
  std::string error;
};
// `headers` are whole lines ("Name: value"). The whole exchange ends by
// `deadline`; a longer body is cut at `maxBytes` and still counts as a reply.
// Server certificates are always verified, against the system's authorities
// or, on POSIX, those named by SSL_CERT_FILE and SSL_CERT_DIR as OpenSSL
// reads them. An https request follows redirects to https addresses only;
// a redirect anywhere else is a failure.
HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes);

}  // namespace pelorin::platform
