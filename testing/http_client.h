#pragma once
// A raw HTTP/1.1 client for tests: it writes exactly the bytes it is given,
// so tests can send wrong hosts, odd methods, trickled headers and bodies
// of any size, and read the reply as the server wrote it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin::testing {

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool complete = false;
};

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Connected.
  bool ok() const;
  // Bytes read and not yet taken by read().
  std::size_t received() const { return buffer_.size(); }

  bool send(std::string_view bytes);

  // True when the peer closed the connection within the wait.
  bool closedWithin(std::chrono::milliseconds wait);

  // Reads one reply (Content-Length framing, or up to close); gives up at
  // the deadline with complete == false.
  RawReply read(std::chrono::milliseconds wait = std::chrono::seconds(10), bool head = false);

 private:
  bool fill(std::chrono::steady_clock::time_point until);

  struct Socket;
  std::unique_ptr<Socket> socket_;
  bool eof_ = false;
  std::string buffer_;
};

// One request on a new connection.
RawReply roundTrip(std::uint16_t port, std::string_view request,
                   std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace pelorin::testing
