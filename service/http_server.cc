// The only translation unit that includes Boost.Beast: it is heavy to
// compile, so everything HTTP-shaped stays behind http_server.h.
#include "service/http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/http_date.h"
#include "service/worker_pool.h"

namespace pelorin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Headers larger than this are refused; bodies are capped by the handler.
constexpr std::uint32_t kHeaderLimit = 1 << 20;
// How long a closing connection keeps reading what the client still sends.
constexpr auto kLingerTime = std::chrono::seconds(2);

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpHandler& handler, WorkerPool& pool,
          std::chrono::milliseconds headerTimeout)
      : stream_(std::move(socket)), handler_(handler), pool_(pool), headerTimeout_(headerTimeout) {}

  void start() { awaitRequest(); }

 private:
  // An idle keep-alive connection waits here without a deadline and without
  // a thread; the header deadline starts with the request's first byte.
  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_never();
    stream_.socket().async_wait(tcp::socket::wait_read,
                                [self = shared_from_this()](beast::error_code ec) {
                                  if (ec) return self->close();
                                  self->readHeader();
                                });
  }

  void readHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The body cap is applied once the header has passed the handler's
    // screen, so an oversized request is still answered, not dropped.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // The whole header must arrive within the deadline, however slowly it
    // trickles in.
    stream_.expires_after(headerTimeout_);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return close();
    stream_.expires_never();
    const auto& header = parser_->get();
    request_ = HttpRequest{};
    request_.method = std::string(header.method_string());
    request_.target = std::string(header.target());
    std::string_view target(header.target().data(), header.target().size());
    std::size_t question = target.find('?');
    request_.path = percentDecode(target.substr(0, question), false);
    if (question != std::string_view::npos)
      request_.query = std::string(target.substr(question + 1));
    request_.host = std::string(header[http::field::host]);
    request_.token = std::string(header["X-Token"]);
    keepAlive_ = header.keep_alive();
    head_ = header.method() == http::verb::head;

    if (std::optional<HttpResponse> refusal = handler_.screen(request_)) {
      // The body was not read; the connection cannot be reused unless there
      // was none.
      bool hasBody = !parser_->is_done();
      if (hasBody) keepAlive_ = false;
      return write(std::move(*refusal));
    }
    if (parser_->is_done()) return dispatch();
    std::uint64_t limit = handler_.bodyLimit();
    if (auto length = parser_->content_length(); length && *length > limit) {
      request_.bodyTooLarge = true;
      keepAlive_ = false;
      return dispatch();
    }
    parser_->body_limit(limit);
    auto expect = header[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      auto self = shared_from_this();
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      return http::async_write(stream_, *cont, [self, cont](beast::error_code wec, std::size_t) {
        if (wec) return self->close();
        self->readBody();
      });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec == http::error::body_limit) {
                         // Past the cap: the endpoint sees a body it cannot
                         // read, and the rest of the stream is abandoned.
                         self->request_.bodyTooLarge = true;
                         self->keepAlive_ = false;
                       } else if (ec) {
                         return self->close();
                       }
                       self->dispatch();
                     });
  }

  void dispatch() {
    if (!request_.bodyTooLarge) request_.body = std::move(parser_->get().body());
    auto self = shared_from_this();
    pool_.submit([self] {
      HttpResponse response = self->handler_.handle(self->request_);
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->write(std::move(response));
      });
    });
  }

  void write(HttpResponse response) {
    // The reply owns its bytes, or shares them with the page they came from.
    struct Outgoing {
      std::string owned;
      std::shared_ptr<const std::string> shared;
      http::response<http::span_body<const char>> message;
    };
    auto out = std::make_shared<Outgoing>();
    out->owned = std::move(response.body);
    out->shared = std::move(response.shared);
    const std::string& bytes = out->shared ? *out->shared : out->owned;
    auto& message = out->message;
    message.version(11);
    message.result(static_cast<unsigned>(response.status));
    message.set(http::field::date, httpDate(std::chrono::system_clock::now()));
    for (auto& [name, value] : response.headers) message.set(name, value);
    bool bodiless = response.status == 204 || response.status == 304 || response.status < 200;
    if (!bodiless) message.content_length(bytes.size());
    // A HEAD reply keeps the Content-Length of the full reply.
    if (!bodiless && !head_) message.body() = {bytes.data(), bytes.size()};
    message.keep_alive(keepAlive_);
    http::async_write(stream_, message,
                      [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
                        if (ec || !self->keepAlive_) return self->close();
                        self->awaitRequest();
                      });
  }

  // Closing with unread request bytes pending would reset the connection and
  // could destroy the reply before the client reads it, so the rest of the
  // request is read and dropped for a short while first.
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) return self->drain();
                              beast::error_code ignored;
                              self->stream_.socket().close(ignored);
                            });
  }

  beast::tcp_stream stream_;
  HttpHandler& handler_;
  WorkerPool& pool_;
  std::chrono::milliseconds headerTimeout_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  bool keepAlive_ = true;
  bool head_ = false;
  std::array<char, 16384> scratch_;
};

}  // namespace

std::string queryValue(const std::string& query, const std::string& name) {
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    std::string key = percentDecode(pair.substr(0, eq), true);
    if (key != name) continue;
    return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
  }
  return {};
}

// Handlers of one connection run on its strand; connections run on as many
// I/O threads as there are cores.
struct HttpServer::Impl {
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  asio::io_context io{static_cast<int>(threads)};
  tcp::acceptor acceptor{io};
  WorkerPool pool;
  std::chrono::milliseconds headerTimeout{std::chrono::seconds(HttpServer::kHeaderSeconds)};
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

std::unique_ptr<HttpServer> HttpServer::listen(std::uint16_t port, std::string* error) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  auto& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only, never SO_REUSEPORT: another process must not be able
  // to bind the same port, or the fallback to a free port would never run.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = ec.message();
    return nullptr;
  }
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

void HttpServer::setHeaderTimeout(std::chrono::milliseconds timeout) {
  impl_->headerTimeout = timeout;
}

std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::stop() { impl_->io.stop(); }

void HttpServer::serve(HttpHandler& handler) {
  Impl& impl = *impl_;
  // Only one accept is pending at a time, so `accept` never runs twice at once.
  std::function<void()> accept = [&] {
    impl.acceptor.async_accept(asio::make_strand(impl.io), [&](beast::error_code ec,
                                                               tcp::socket socket) {
      if (ec) {
        // Running out of descriptors is passing; anything else ends serving.
        if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted) {
          return accept();
        }
        impl.io.stop();
        return;
      }
      beast::error_code ignored;
      // Without it every reply waits for the peer's delayed ACK.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Session>(std::move(socket), handler, impl.pool, impl.headerTimeout)->start();
      accept();
    });
  };
  accept();
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < impl.threads; ++i) helpers.emplace_back([&] { impl.io.run(); });
  impl.io.run();
  impl.io.stop();
  for (auto& t : helpers) t.join();
}

}  // namespace pelorin
