#include "service/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/http_client.h"
#include "testing/poll.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::roundTrip;

constexpr HttpTimeouts kTimeouts{1000ms, 3000ms, 500ms, 700ms};

std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n"; }

// A handler with one path that blocks until released, one that echoes the
// body, and a screen that refuses "/refuse" before the body is read.
class TestHandler : public HttpHandler {
 public:
  std::optional<HttpResponse> screen(const HttpRequest& header) override {
    if (header.path == "/refuse") return HttpResponse{403, {}, "no\n"};
    if (header.path == "/throw-early") throw std::runtime_error("screen failed");
    return std::nullopt;
  }
  HttpResponse handle(HttpRequest& request) override {
    if (request.path == "/throw") throw std::runtime_error("handler failed");
    if (request.path == "/big") {
      HttpResponse big{200, {}, std::string(32u << 20, 'b')};
      std::lock_guard<std::mutex> hold(lock_);
      ++bigReplies_;
      changed_.notify_all();
      return big;
    }
    if (request.path == "/block" || request.path == "/long/block") {
      std::unique_lock<std::mutex> hold(lock_);
      ++blocked_;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
      return {200, {}, "released"};
    }
    if (request.bodyTooLarge) return {400, {}, "too large"};
    return {200, {}, request.method + " " + request.path + " " + request.body};
  }
  std::uint64_t bodyLimit() const override { return limit; }
  bool isLong(const HttpRequest& request) const override {
    return request.path.rfind("/long/", 0) == 0;
  }

  std::uint64_t limit = 1024;

  void waitBlocked(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 10s, [&] { return blocked_ >= count; });
  }
  void waitBigReply() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 30s, [&] { return bigReplies_ > 0; });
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
  int bigReplies_ = 0;
  bool released_ = false;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = HttpServer::listen(0, &error);
    ASSERT_TRUE(server_) << error;
    server_->setTimeouts(kTimeouts);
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

  // A fresh server, set up by `configure` before it serves.
  void restart(const std::function<void(HttpServer&)>& configure) {
    server_->stop();
    serving_.join();
    std::string error;
    server_ = HttpServer::listen(0, &error);
    ASSERT_TRUE(server_) << error;
    configure(*server_);
    port_ = server_->port();
    serving_ =
        std::thread([server = server_.get(), handler = &handler_] { server->serve(*handler); });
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

TEST_F(HttpServerTest, SilentNewConnectionIsClosedByTheFirstRequestDeadline) {
  RawConnection c(port_);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closedWithin(kTimeouts.firstRequest + 2s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeouts.firstRequest - 100ms);
}

TEST_F(HttpServerTest, KeptAliveConnectionOutlivesTheHeaderDeadlineButNotTheIdleOne) {
  RawConnection c(port_);
  ASSERT_TRUE(c.send(get("/first")));
  ASSERT_TRUE(c.read().complete);
  // Longer than the header and first-request deadlines.
  EXPECT_FALSE(c.closedWithin(1500ms));
  ASSERT_TRUE(c.send(get("/late")));
  EXPECT_EQ(c.read().body, "GET /late ");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closedWithin(kTimeouts.idle + 2s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeouts.idle - 100ms);
}

TEST_F(HttpServerTest, OversizedHeaderIs431AndServingGoesOn) {
  struct Case {
    const char* name;
    std::string request;
    std::size_t piece = 0;  // sent in pieces of this many bytes; 0: at once
  };
  std::string many;
  for (int i = 0; i < 600; ++i)
    many += "X-" + std::to_string(i) + ": " + std::string(60, 'v') + "\r\n";
  // Small fields that the parser takes as they come, never holding much.
  std::string small;
  while (small.size() < 2 * HttpServer::kHeaderLimit) small += "A: b\r\n";
  std::string justTooMany;
  for (std::size_t i = 0; i <= HttpServer::kMaxHeaderFields; ++i) justTooMany += "A: b\r\n";
  std::vector<Case> cases = {
      {"one field of 64 KiB",
       "GET /alive HTTP/1.1\r\nHost: h\r\nA: " + std::string(65534, 'x') + "\r\n\r\n"},
      {"many fields", "GET /alive HTTP/1.1\r\nHost: h\r\n" + many + "\r\n"},
      {"many fields in pieces", "GET /alive HTTP/1.1\r\nHost: h\r\n" + many + "\r\n", 700},
      {"small fields in pieces", "GET /alive HTTP/1.1\r\nHost: h\r\n" + small + "\r\n", 512},
      {"more fields than the count", "GET /alive HTTP/1.1\r\nHost: h\r\n" + justTooMany + "\r\n"},
      {"a long target", "GET /" + std::string(40000, 'p') + " HTTP/1.1\r\nHost: h\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection conn(port_);
    if (c.piece == 0) {
      conn.send(c.request);
    } else {
      for (std::size_t at = 0; at < c.request.size(); at += c.piece) {
        conn.send(c.request.substr(at, c.piece));
      }
    }
    auto reply = conn.read(5s);
    EXPECT_EQ(reply.status, 431) << c.name;
    EXPECT_TRUE(conn.closedWithin(3s)) << c.name;
    EXPECT_EQ(roundTrip(port_, get("/after")).body, "GET /after ") << c.name;
  }
}

TEST_F(HttpServerTest, MalformedRequestsAre400) {
  std::vector<std::string> requests = {
      "GET /x HTTP/1.1\r\nHost: h\r\nHost: other\r\n\r\n",
      "GET /x HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
      "G@T /x HTTP/1.1\r\nHost: h\r\n\r\n",
  };
  for (const auto& r : requests) EXPECT_EQ(roundTrip(port_, r, 5s).status, 400) << r;
}

TEST_F(HttpServerTest, AFailureWhileServingAnswers500AndEndsNothingElse) {
  RawConnection kept(port_);
  ASSERT_TRUE(kept.send(get("/before")));
  ASSERT_TRUE(kept.read().complete);
  EXPECT_EQ(roundTrip(port_, get("/throw")).status, 500);
  EXPECT_EQ(roundTrip(port_, get("/throw-early")).status, 500);
  ASSERT_TRUE(kept.send(get("/after")));
  EXPECT_EQ(kept.read().body, "GET /after ");
}

TEST_F(HttpServerTest, BodyThatStopsComingIsCut) {
  handler_.limit = 1 << 20;
  RawConnection c(port_);
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 40000\r\n\r\nx"));
  EXPECT_TRUE(c.closedWithin(kTimeouts.progress + 2s));
}

TEST_F(HttpServerTest, SlowButSteadyBodyIsRead) {
  handler_.limit = 1 << 20;
  RawConnection c(port_);
  const std::size_t pieces = 6, piece = HttpServer::kProgressBytes;
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                     std::to_string(pieces * piece) + "\r\n\r\n"));
  // Longer in total than the progress window, each window moving enough.
  for (std::size_t i = 0; i < pieces; ++i) {
    std::this_thread::sleep_for(kTimeouts.progress / 3);
    ASSERT_TRUE(c.send(std::string(piece, 'a')));
  }
  auto reply = c.read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.size(), std::string("POST /e ").size() + pieces * piece);
}

TEST_F(HttpServerTest, ReplyThatIsNeverReadIsCut) {
  RawConnection c(port_);
  ASSERT_TRUE(c.send(get("/big")));
  // From the moment the reply exists, the client reads nothing for longer
  // than the progress window.
  handler_.waitBigReply();
  std::this_thread::sleep_for(kTimeouts.progress * 3);
  // Reading now gets what the socket buffers hold, then the end: the rest of
  // the 32 MiB reply was dropped with the connection.
  EXPECT_TRUE(c.closedWithin(2s));
  EXPECT_LT(c.received(), 32u << 20);
}

TEST_F(HttpServerTest, BodiesInFlightShareTheBudget) {
  handler_.limit = 1 << 20;
  server_->stop();
  serving_.join();
  // A fresh server: the budget is set before serving.
  std::string error;
  server_ = HttpServer::listen(0, &error);
  ASSERT_TRUE(server_) << error;
  // Nothing here waits on a deadline: the defaults keep a slow machine from
  // cutting the blocked request off.
  server_->setBodyBudget(64 * 1024);
  port_ = server_->port();
  serving_ =
      std::thread([server = server_.get(), handler = &handler_] { server->serve(*handler); });

  auto post = [](const char* path, std::size_t length) {
    return std::string("POST ") + path +
           " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // The first body holds most of the budget while its request is handled.
  RawConnection first(port_);
  ASSERT_TRUE(first.send(post("/block", 40000) + std::string(40000, 'a')));
  handler_.waitBlocked(1);
  auto second = roundTrip(port_, post("/e", 40000) + std::string(40000, 'b'));
  EXPECT_EQ(second.status, 503);
  handler_.release();
  EXPECT_EQ(first.read().body, "released");
  // Its share came back with the reply.
  EXPECT_EQ(roundTrip(port_, post("/e", 40000) + std::string(40000, 'c')).status, 200);
}

// More long requests than the pool has workers, all blocked: quick ones are
// still answered at once.
TEST_F(HttpServerTest, LongRequestsNeverTakeTheQuickWorkers) {
  constexpr int kLong = 40;
  std::vector<std::unique_ptr<RawConnection>> blocked;
  for (int i = 0; i < kLong; ++i) {
    blocked.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(blocked.back()->send("GET /long/block HTTP/1.1\r\nHost: h\r\n\r\n"));
  }
  handler_.waitBlocked(static_cast<int>(HttpServer::kLongWorkers));
  for (int i = 0; i < 3; ++i) {
    auto reply = roundTrip(port_, "GET /quick HTTP/1.1\r\nHost: h\r\n\r\n", 5s);
    ASSERT_TRUE(reply.complete) << "a quick request waited behind long ones";
    EXPECT_EQ(reply.body, "GET /quick ");
  }
  handler_.release();
  for (auto& c : blocked) EXPECT_EQ(c->read(30s).body, "released");
}

TEST_F(HttpServerTest, RepliesInFlightShareTheBudget) {
  restart([](HttpServer& server) { server.setReplyBudget(40u << 20); });
  // A 32 MiB reply that its client does not read holds most of the budget.
  RawConnection stalled(port_);
  ASSERT_TRUE(stalled.send(get("/big")));
  handler_.waitBigReply();
  auto refused = roundTrip(port_, get("/big"), 30s);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "busy\n");
  // Small replies are never refused for the large ones.
  EXPECT_EQ(roundTrip(port_, get("/small")).status, 200);
  // Once the first reply is read, its share is back.
  auto first = stalled.read(60s);
  ASSERT_TRUE(first.complete);
  EXPECT_EQ(first.body.size(), 32u << 20);
  // The share goes back when the server sees the write end, a moment after
  // the client has the last byte.
  EXPECT_TRUE(testing::eventually([&] {
    auto again = roundTrip(port_, get("/big"), 60s);
    return again.status == 200 && again.body.size() == 32u << 20;
  }));
}

// A request counts as in flight from its first byte until its reply has
// gone; an idle kept-alive connection does not count.
TEST_F(HttpServerTest, RequestsInFlightAreReported) {
  std::atomic<int> inFlight{0};
  restart([&](HttpServer& server) { server.setActivity([&](int delta) { inFlight += delta; }); });
  RawConnection c(port_);
  ASSERT_TRUE(c.send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  handler_.waitBlocked(1);
  EXPECT_EQ(inFlight, 1);
  handler_.release();
  EXPECT_EQ(c.read().body, "released");
  EXPECT_TRUE(testing::eventually([&] { return inFlight == 0; })) << "idle after the reply";
  // A body on its way counts.
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"));
  EXPECT_TRUE(testing::eventually([&] { return inFlight == 1; }));
  ASSERT_TRUE(c.send("defghij"));
  EXPECT_EQ(c.read().body, "POST /e abcdefghij");
  EXPECT_TRUE(testing::eventually([&] { return inFlight == 0; }));
  // A connection that ends mid-request ends its count.
  {
    RawConnection gone(port_);
    ASSERT_TRUE(gone.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nab"));
    EXPECT_TRUE(testing::eventually([&] { return inFlight == 1; }));
  }
  EXPECT_TRUE(testing::eventually([&] { return inFlight == 0; }));
}

// A request with Host and `extra` more small fields.
std::string fieldsRequest(std::size_t extra) {
  std::string out = "GET /x HTTP/1.1\r\nHost: h\r\n";
  for (std::size_t i = 0; i < extra; ++i) out += "A: b\r\n";
  return out + "\r\n";
}

TEST(ScreenRawRequestTest, AnswersAsAConnectionWouldBeforeTheBody) {
  struct Case {
    std::string bytes;
    int status;
  };
  TestHandler handler;
  std::vector<Case> cases = {
      {get("/x"), 0},
      {"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n", 0},
      {"GET /refuse HTTP/1.1\r\nHost: h\r\n\r\n", 403},
      {"GET /x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nA: " + std::string(70000, 'x') + "\r\n\r\n", 431},
      {fieldsRequest(HttpServer::kMaxHeaderFields - 1), 0},
      {fieldsRequest(HttpServer::kMaxHeaderFields), 431},
      {"\x01\x02 nonsense\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nHost: h\r\n", 0},  // incomplete: a connection waits
  };
  for (const auto& c : cases) EXPECT_EQ(screenRawRequest(c.bytes, handler), c.status) << c.bytes;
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

TEST_F(HttpServerTest, OversizedBodyStillComingAfterSecondsStillGetsTheReply) {
  RawConnection c(port_);
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: h\r\nContent-Length: 4000000\r\n\r\n"));
  // A slow sender: the refusal is written at once, and the rest of the body
  // keeps coming for longer than a pause between its pieces.
  std::string part(64 * 1024, 'x');
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(c.send(part));
    std::this_thread::sleep_for(800ms);
  }
  auto reply = c.read(5s);
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(reply.status, 400);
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
