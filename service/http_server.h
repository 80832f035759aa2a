#pragma once
// The loopback HTTP/1.1 server. Reading is asynchronous, so idle keep-alive
// connections hold no thread; each request's handling runs on a worker pool
// that grows when every worker is busy, so a handler that blocks for minutes
// never holds up another request.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // percent-decoded, without the query
  std::string query;   // after '?', raw
  std::string host;    // the Host header
  std::string token;   // the X-Token header ("" when missing)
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
  virtual std::uint64_t bodyLimit() const = 0;
};

// The first value of `name` in a raw query text, percent-decoded ("" when absent).
std::string queryValue(const std::string& query, const std::string& name);

class HttpServer {
 public:
  static constexpr int kHeaderSeconds = 10;

  ~HttpServer();
  // Listens on 127.0.0.1:port (0 lets the system choose). None on failure,
  // with the reason in *error.
  static std::unique_ptr<HttpServer> listen(std::uint16_t port, std::string* error);
  std::uint16_t port() const;
  // The deadline for a whole request header; kHeaderSeconds unless a test
  // shortens it. REQUIRES: called before serve().
  void setHeaderTimeout(std::chrono::milliseconds timeout);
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
