#include "platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "testing/scoped_env.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelorin::testing::ScopedEnv;

class OneShotServer {
 public:
  explicit OneShotServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~OneShotServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string request() {
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
  }

 private:
  void serve() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
    // Read a short body too, when its length is given.
    if (auto at = got.find("Content-Length: "); at != std::string::npos) {
      std::size_t want = std::stoul(got.substr(at + 16));
      while (got.size() - got.find("\r\n\r\n") - 4 < want) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, n);
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      request_ = got;
    }
    if (!reply_.empty()) {
      std::size_t sent = 0;
      while (sent < reply_.size()) {
        ssize_t n = ::send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
    } else {
      while (!stop_) std::this_thread::sleep_for(10ms);
    }
    ::close(c);
  }

  std::string reply_;
  int fd_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string request_;
};

TEST(HttpRequest, KeepsTheFirstBytesUpToTheCap) {
  const std::string body(1 << 20, 'x');
  OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
  HttpReply reply = httpRequest("GET", server.url("/"), {}, "", 5s, 1000);
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, std::string(1000, 'x'));
}

TEST(HttpRequest, SendsMethodHeadersAndBody) {
  OneShotServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}");
  HttpReply reply = httpRequest("POST", server.url("/api/quit"), {"X-Token: abc"}, "{}", 5s, 100);
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":true}");
  std::string request = server.request();
  EXPECT_EQ(request.rfind("POST /api/quit HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nX-Token: abc\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:"), std::string::npos) << request;
  EXPECT_EQ(request.substr(request.size() - 6), "\r\n\r\n{}") << request;
}

TEST(HttpRequest, ASilentServerEndsAtTheDeadline) {
  // A proxy in the environment must not be asked for a loopback address.
  ScopedEnv env;
  env.set("http_proxy", "http://127.0.0.1:1");
  OneShotServer server("");
  auto start = std::chrono::steady_clock::now();
  HttpReply reply = httpRequest("GET", server.url("/"), {}, "", 300ms, 100);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(reply.error.empty());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);
  EXPECT_NE(server.request().find("GET / HTTP/1.1"), std::string::npos)
      << "the request reached the server, not a proxy";
}

}  // namespace
}  // namespace pelorin::platform
