#include "testing/http_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <optional>

namespace pelorin::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One socket on an I/O context of its own: reads run asynchronously so that
// each can end at a deadline.
struct RawConnection::Socket {
  asio::io_context io;
  tcp::socket socket{io};
};

RawConnection::RawConnection(std::uint16_t port) : socket_(std::make_unique<Socket>()) {
  boost::system::error_code error;
  socket_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
  if (error) socket_->socket.close(error);
}

RawConnection::~RawConnection() = default;

bool RawConnection::ok() const { return socket_->socket.is_open(); }

bool RawConnection::send(std::string_view bytes) {
  boost::system::error_code error;
  asio::write(socket_->socket, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

bool RawConnection::closedWithin(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (!fill(until)) return eof_;
  }
}

RawReply RawConnection::read(std::chrono::milliseconds wait, bool head) {
  auto until = std::chrono::steady_clock::now() + wait;
  RawReply reply;
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(until)) return reply;
  }
  std::string header = buffer_.substr(0, end);
  buffer_.erase(0, end + 4);
  std::size_t lineEnd = header.find("\r\n");
  std::string statusLine = header.substr(0, lineEnd);
  reply.status = std::stoi(statusLine.substr(9, 3));
  std::size_t pos = lineEnd == std::string::npos ? header.size() : lineEnd + 2;
  while (pos < header.size()) {
    std::size_t next = header.find("\r\n", pos);
    if (next == std::string::npos) next = header.size();
    std::string line = header.substr(pos, next - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers[name] = value;
    pos = next + 2;
  }
  if (reply.status == 100) return read(wait, head);
  std::size_t length = 0;
  bool framed = reply.headers.count("content-length") > 0;
  if (framed) length = std::stoul(reply.headers["content-length"]);
  if (head || reply.status == 204) length = 0, framed = true;
  if (framed) {
    while (buffer_.size() < length) {
      if (!fill(until)) return reply;
    }
    reply.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
  } else {
    while (fill(until)) {
    }
    reply.body = std::move(buffer_);
    buffer_.clear();
  }
  reply.complete = true;
  return reply;
}

bool RawConnection::fill(std::chrono::steady_clock::time_point until) {
  auto left = until - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero() || eof_ || !ok()) return false;
  char chunk[65536];
  std::optional<boost::system::error_code> result;
  std::size_t got = 0;
  socket_->socket.async_read_some(asio::buffer(chunk),
                                  [&](boost::system::error_code error, std::size_t n) {
                                    result = error;
                                    got = n;
                                  });
  socket_->io.restart();
  socket_->io.run_for(left);
  if (!result) {
    // The deadline passed: the read is cancelled, and whatever it still
    // brought in is kept.
    socket_->socket.cancel();
    socket_->io.restart();
    socket_->io.run();
  }
  if (*result == asio::error::operation_aborted) return false;
  if (*result || got == 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, got);
  return true;
}

RawReply roundTrip(std::uint16_t port, std::string_view request, std::chrono::milliseconds wait) {
  RawConnection connection(port);
  if (!connection.ok() || !connection.send(request)) return {};
  return connection.read(wait);
}

}  // namespace pelorin::testing
