#include "service/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/http_client.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::roundTrip;

// A handler with one path that blocks until released, one that echoes the
// body, and a screen that refuses "/refuse" before the body is read.
class TestHandler : public HttpHandler {
 public:
  std::optional<HttpResponse> screen(const HttpRequest& header) override {
    if (header.path == "/refuse") return HttpResponse{403, {}, "no\n"};
    return std::nullopt;
  }
  HttpResponse handle(HttpRequest& request) override {
    if (request.path == "/block") {
      std::unique_lock<std::mutex> hold(lock_);
      ++blocked_;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
      return {200, {}, "released"};
    }
    if (request.bodyTooLarge) return {400, {}, "too large"};
    return {200, {}, request.method + " " + request.path + " " + request.body};
  }
  std::uint64_t bodyLimit() const override { return 1024; }

  void waitBlocked(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 10s, [&] { return blocked_ >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int blocked_ = 0;
  bool released_ = false;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = HttpServer::listen(0, &error);
    ASSERT_TRUE(server_) << error;
    server_->setHeaderTimeout(500ms);
    port_ = server_->port();
    serving_ =
        std::thread([server = server_.get(), handler = &handler_] { server->serve(*handler); });
  }
  void TearDown() override {
    handler_.release();
    server_->stop();
    serving_.join();
    server_.reset();
  }

  TestHandler handler_;
  std::unique_ptr<HttpServer> server_;
  std::thread serving_;
  std::uint16_t port_ = 0;
};

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  RawConnection c(port_);
  ASSERT_TRUE(c.ok());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.send("GET /x?y=1 HTTP/1.1\r\nHost: h\r\n\r\n"));
    auto reply = c.read();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "GET /x ");
    EXPECT_TRUE(reply.headers.count("date"));
  }
}

// Idle keep-alive connections, as Chromium keeps them, and a request that
// blocks for minutes must not delay the next request.
TEST_F(HttpServerTest, IdleConnectionsAndABlockedRequestDoNotStarveTheNext) {
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 18; ++i) {  // three windows of six connections
    idle.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(idle.back()->send("GET /warm HTTP/1.1\r\nHost: h\r\n\r\n"));
    ASSERT_TRUE(idle.back()->read().complete);
  }
  RawConnection blocked(port_);
  ASSERT_TRUE(blocked.send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  handler_.waitBlocked(1);

  auto reply = roundTrip(port_, "GET /next HTTP/1.1\r\nHost: h\r\n\r\n", 2s);
  ASSERT_TRUE(reply.complete) << "the next request waited behind idle or blocked ones";
  EXPECT_EQ(reply.body, "GET /next ");

  handler_.release();
  EXPECT_EQ(blocked.read().body, "released");
}

TEST_F(HttpServerTest, ManyBlockedRequestsStillLeaveRoom) {
  std::vector<std::unique_ptr<RawConnection>> blocked;
  for (int i = 0; i < 12; ++i) {
    blocked.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(blocked.back()->send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  }
  handler_.waitBlocked(12);
  EXPECT_TRUE(roundTrip(port_, "GET /free HTTP/1.1\r\nHost: h\r\n\r\n", 2s).complete);
}

TEST_F(HttpServerTest, TrickledHeaderIsCutAtTheWholeHeaderDeadline) {
  RawConnection c(port_);
  ASSERT_TRUE(c.send("GET / HTTP/1.1\r\n"));
  auto start = std::chrono::steady_clock::now();
  // One header byte well inside every gap, never finishing the header.
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    c.send("X");
    closed = c.closedWithin(100ms);
  }
  EXPECT_TRUE(closed) << "a trickling client held the connection past the deadline";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(HttpServerTest, IdleConnectionIsNotCutByTheHeaderDeadline) {
  RawConnection c(port_);
  EXPECT_FALSE(c.closedWithin(1200ms));  // longer than the 500 ms header deadline
  ASSERT_TRUE(c.send("GET /late HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(c.read().body, "GET /late ");
}

TEST_F(HttpServerTest, BodiesAreCappedByLengthAndWhenChunked) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;
  };
  std::string big(2000, 'a');
  char chunkSize[16];
  std::snprintf(chunkSize, sizeof chunkSize, "%zx", big.size());
  std::vector<Case> cases = {
      {"small", "POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc", 200, "POST /e abc"},
      {"declared too large", "POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 999999999\r\n\r\n",
       400, "too large"},
      {"chunked too large",
       "POST /e HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string(chunkSize) + "\r\n" + big + "\r\n0\r\n\r\n",
       400, "too large"},
      {"chunked small",
       "POST /e HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", 200,
       "POST /e hi"},
  };
  for (const auto& c : cases) {
    auto reply = roundTrip(port_, c.request);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
}

// The client is still sending when the server refuses; the refusal must
// reach it rather than be lost in a reset connection.
TEST_F(HttpServerTest, OversizedBodyBeingSentStillGetsTheReply) {
  RawConnection c(port_);
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 4000000\r\n\r\n"));
  std::string part(256 * 1024, 'x');
  c.send(part);
  auto reply = c.read(5s);
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "too large");
}

TEST_F(HttpServerTest, RefusalComesBeforeTheBodyIsRead) {
  RawConnection c(port_);
  // The body is announced but never sent: only a refusal that does not wait
  // for it can answer.
  ASSERT_TRUE(c.send("POST /refuse HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n"));
  auto reply = c.read(2s);
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(reply.status, 403);
}

TEST_F(HttpServerTest, ExpectContinueGetsItsInterimReply) {
  RawConnection c(port_);
  ASSERT_TRUE(
      c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n"));
  // The client waits for 100 before sending the body.
  ASSERT_TRUE(c.send("ok"));
  auto reply = c.read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "POST /e ok");
}

TEST(QueryValueTest, FirstValueDecoded) {
  struct Case {
    std::string query, name, want;
  };
  std::vector<Case> cases = {
      {"job=abc", "job", "abc"}, {"a=1&job=x%20y&job=z", "job", "x y"},
      {"jobs=1", "job", ""},     {"", "job", ""},
      {"job", "job", ""},        {"job=a+b", "job", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(queryValue(c.query, c.name), c.want) << c.query;
}

}  // namespace
}  // namespace pelorin
