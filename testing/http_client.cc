#include "testing/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace pelorin::testing {

RawConnection::RawConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}
bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  if (left.count() <= 0 || eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[65536];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

RawReply roundTrip(std::uint16_t port, std::string_view request, std::chrono::milliseconds wait) {
  RawConnection connection(port);
  if (!connection.ok() || !connection.send(request)) return {};
  return connection.read(wait);
}

}  // namespace pelorin::testing
