#pragma once
// The loopback HTTP/1.1 server. Reading is asynchronous, so idle keep-alive
// connections hold no thread; each request's handling runs on a bounded
// worker pool that grows when every worker is busy, so a handler that blocks
// for minutes never holds up another request. Every wait on a client has a
// deadline, request bodies in flight share one memory budget, and no
// failure while serving one connection ends the process.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorin {

struct HttpRequest {
  std::string method;
  std::string target;     // as sent
  std::string path;       // percent-decoded, without the query
  std::string query;      // after '?', raw
  std::string host;       // the Host header
  std::string token;      // the X-Token header ("" when missing)
  std::string fetchSite;  // the Sec-Fetch-Site header ("" when missing)
  std::string origin;     // the Origin header ("" when missing)
  std::string body;
  bool bodyTooLarge = false;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body shared between replies (a page built once); sent instead of
  // `body` when set, without a copy.
  std::shared_ptr<const std::string> shared = nullptr;
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Runs on the I/O thread as soon as the header is read, before the body.
  // A response refuses the request without reading its body; none lets the
  // body be read (under bodyLimit()) and handle() run.
  // REQUIRES: fast and non-blocking.
  virtual std::optional<HttpResponse> screen(const HttpRequest& header) = 0;
  // Runs on a worker; may block.
  virtual HttpResponse handle(HttpRequest& request) = 0;
  // Whether handle() may take seconds for this request (a file made by a
  // browser, a large document): such requests run on workers of their own,
  // never on those that quick requests need. Runs on the I/O thread.
  virtual bool isLong(const HttpRequest&) const { return false; }
  virtual std::uint64_t bodyLimit() const = 0;
};

// Runs raw bytes through what a connection does before the body: the header
// parser under its limits, the Host rule and handler.screen(). Gives the
// status a connection would answer without handling, or 0 when the request
// would go on to handle() (its body is not read). No socket, no worker.
int screenRawRequest(std::string_view bytes, HttpHandler& handler);

// The first value of `name` in a raw query text, percent-decoded ("" when absent).
std::string queryValue(const std::string& query, const std::string& name);

// How long the server waits on a client. Writing a reply and reading a body
// are judged by progress: each `progress` window must move at least
// HttpServer::kProgressBytes (or finish), so a slow but live client is served
// however long the transfer takes, while one that stalls is cut.
struct HttpTimeouts {
  // A new connection's first request header, counted from the connection.
  std::chrono::milliseconds firstRequest{std::chrono::seconds(10)};
  // A kept-alive connection waiting for the first byte of its next request.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
  // A whole request header, counted from its first byte.
  std::chrono::milliseconds header{std::chrono::seconds(10)};
  std::chrono::milliseconds progress{std::chrono::seconds(10)};
};

class HttpServer {
 public:
  // A request header larger than this, all its lines together, or with
  // more fields than kMaxHeaderFields, is answered 431; the pages send a
  // small fraction of either.
  static constexpr std::size_t kHeaderLimit = 32 * 1024;
  static constexpr std::size_t kMaxHeaderFields = 100;
  static constexpr std::size_t kProgressBytes = 16 * 1024;
  // The memory all request bodies read or being handled may hold at once;
  // past it a request is refused with 503.
  static constexpr std::size_t kBodyBudget = 256u << 20;
  // The memory all replies being sent may hold at once; a reply that does
  // not fit is dropped and answered 503 "busy" instead. Replies up to
  // kSmallReply are not counted: every connection may hold one.
  static constexpr std::size_t kReplyBudget = 256u << 20;
  static constexpr std::size_t kSmallReply = 64 * 1024;
  // Workers for long requests (HttpHandler::isLong); more wait their turn.
  static constexpr std::size_t kLongWorkers = 16;

  ~HttpServer();
  // Listens on 127.0.0.1:port (0 lets the system choose). None on failure,
  // with the reason in *error.
  static std::unique_ptr<HttpServer> listen(std::uint16_t port, std::string* error);
  std::uint16_t port() const;
  // Tests shorten these. REQUIRES: called before serve().
  void setTimeouts(const HttpTimeouts& timeouts);
  void setBodyBudget(std::size_t bytes);
  void setReplyBudget(std::size_t bytes);
  // Called with +1 when a request starts to arrive and -1 when its reply has
  // gone (or its connection ended): a request in flight is a sign of life.
  // REQUIRES: called before serve(); `activity` does not block.
  void setActivity(std::function<void(int)> activity);
  // Serves in the calling thread; returns only when the listener fails.
  // REQUIRES: `handler` outlives the server.
  void serve(HttpHandler& handler);
  // Makes serve() return; safe from any thread.
  void stop();

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
