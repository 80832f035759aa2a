// The only translation unit that includes Boost.Beast: it is heavy to
// compile, so everything HTTP-shaped stays behind http_server.h.
#include "service/http_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/http_date.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "service/worker_pool.h"

namespace pelorin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A closing connection keeps reading what the client still sends while it
// keeps coming, with pauses no longer than kLingerPause, for kLingerTime at
// the most: a large body refused half-way takes a while to arrive.
constexpr auto kLingerPause = std::chrono::seconds(2);
constexpr auto kLingerTime = std::chrono::seconds(20);
// The first read of an idle connection, which only waits for a byte.
constexpr std::size_t kFirstRead = 512;
// The pause after a failed accept: out of descriptors or memory, accepting
// again at once would only fail again, burning a core.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
constexpr std::size_t kLingerRead = 64 * 1024;
// Once no request has been in flight for this long, freed memory goes back
// to the system.
constexpr auto kTrimDelay = std::chrono::seconds(1);
// One read of a request header still coming.
constexpr std::size_t kHeaderRead = 4096;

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

HttpResponse failure(int status, std::string_view text) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text) + "\n"};
}

// The memory held by request bodies, or by replies, shared by every
// connection.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  void setLimit(std::size_t bytes) { limit_ = bytes; }
  bool take(std::size_t bytes) {
    std::size_t used = used_.load();
    do {
      if (used > limit_ || bytes > limit_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
  }
  void give(std::size_t bytes) { used_ -= bytes; }

 private:
  std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// What every connection of one server shares. It outlives the sessions.
struct ServerState {
  HttpTimeouts timeouts;
  MemoryBudget bodies{HttpServer::kBodyBudget};
  MemoryBudget replies{HttpServer::kReplyBudget};
  std::function<void(int)> activity;
  std::atomic<int> inFlight{0};
  // Runs when the last request in flight has ended.
  std::function<void()> quiet;
};

// A string body that grows as bytes arrive, charging its capacity to the
// budget, instead of reserving whatever length the client declared.
struct BudgetedBody {
  struct value_type {
    std::string text;
    MemoryBudget* budget = nullptr;
    std::size_t charged = 0;

    value_type() = default;
    value_type(value_type&& other) noexcept
        : text(std::move(other.text)), budget(other.budget), charged(other.charged) {
      other.charged = 0;
    }
    value_type& operator=(value_type&& other) noexcept {
      if (this != &other) {
        release();
        text = std::move(other.text);
        budget = other.budget;
        charged = other.charged;
        other.charged = 0;
      }
      return *this;
    }
    ~value_type() { release(); }
    void release() {
      if (budget && charged) budget->give(charged);
      charged = 0;
    }
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      if (length) declared_ = static_cast<std::size_t>(std::min<std::uint64_t>(*length, SIZE_MAX));
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      std::size_t extra = beast::buffer_bytes(buffers);
      std::string& text = body_.text;
      std::size_t size = text.size();
      if (size + extra > body_.charged) {
        // Doubling keeps the copies few; the declared length, once reached,
        // is not exceeded, and the parser caps the body anyway.
        std::size_t want = std::max<std::size_t>(2 * body_.charged, 16 * 1024);
        if (declared_ > 0) want = std::min(want, declared_);
        want = std::max(want, size + extra);
        if (!body_.budget || !body_.budget->take(want - body_.charged)) {
          ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
          return 0;
        }
        std::size_t old = body_.charged;
        body_.charged = want;
        try {
          text.reserve(want);
        } catch (const std::bad_alloc&) {
          body_.budget->give(want - old);
          body_.charged = old;
          ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
          return 0;
        }
      }
      text.resize(size + extra);
      beast::net::buffer_copy(beast::net::buffer(&text[size], extra), buffers);
      ec = {};
      return extra;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
    std::size_t declared_ = 0;
  };
};

using RequestParser = http::request_parser<BudgetedBody>;

void prepareParser(RequestParser& parser) {
  parser.header_limit(static_cast<std::uint32_t>(HttpServer::kHeaderLimit));
  // The body cap is applied once the header has passed the handler's
  // screen, so an oversized request is still answered, not dropped.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

// REQUIRES: the parser has the whole header, `bytes` long.
bool headerWithinLimits(const RequestParser& parser, std::size_t bytes) {
  const auto& fields = parser.get();
  return bytes <= HttpServer::kHeaderLimit &&
         static_cast<std::size_t>(std::distance(fields.begin(), fields.end())) <=
             HttpServer::kMaxHeaderFields;
}

bool isBudgetError(const beast::error_code& ec) {
  return ec == boost::system::errc::not_enough_memory;
}

// The request as the handler sees it, without its body. A status when the
// header alone makes the request invalid.
std::optional<int> readRequestHeader(const RequestParser& parser, HttpRequest& request) {
  const auto& header = parser.get();
  // More than one Host makes a request invalid: the check must not depend
  // on which of them a reader takes.
  if (header.count(http::field::host) > 1) return 400;
  request = HttpRequest{};
  request.method = std::string(header.method_string());
  request.target = std::string(header.target());
  std::string_view target(header.target().data(), header.target().size());
  std::size_t question = target.find('?');
  request.path = percentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  request.host = std::string(header[http::field::host]);
  request.token = std::string(header["X-Token"]);
  request.fetchSite = std::string(header["Sec-Fetch-Site"]);
  request.origin = std::string(header[http::field::origin]);
  return std::nullopt;
}

// The status that answers a failed header read, or none when the
// connection just ends (the client left or was too slow).
std::optional<int> headerFailureStatus(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  // The parser's own errors: the request is malformed.
  if (ec.category() == beast::error_code(http::error::bad_target).category()) return 400;
  return std::nullopt;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpHandler& handler, WorkerPool& pool, WorkerPool& longPool,
          ServerState& state)
      : stream_(std::move(socket)),
        handler_(handler),
        pool_(pool),
        longPool_(longPool),
        state_(state),
        timeouts_(state.timeouts),
        budget_(state.bodies) {}

  ~Session() { setActive(false); }

  void start() {
    // The first request must come whole within its own deadline, counted
    // from the connection, so a client that never sends frees its socket.
    // A new connection is taken as a request on its way.
    setActive(true);
    stream_.expires_after(timeouts_.firstRequest);
    readHeader();
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Runs one step of the connection; a failure inside ends this connection
  // and nothing else.
  template <class Step>
  void guarded(Step&& step) {
    try {
      step();
    } catch (...) {
      abandon();
    }
  }

  // A request is in flight from its first byte until its reply has gone.
  // Cannot fail.
  void setActive(bool active) noexcept {
    if (active == active_) return;
    active_ = active;
    try {
      if (state_.activity) state_.activity(active ? +1 : -1);
      if (active) {
        ++state_.inFlight;
      } else if (--state_.inFlight == 0 && state_.quiet) {
        state_.quiet();
      }
    } catch (...) {
    }
  }

  // A kept-alive connection waits for its next request without a thread,
  // up to the idle deadline; the header deadline starts with its first byte.
  void awaitRequest() {
    if (buffer_.size() > 0) {
      stream_.expires_after(timeouts_.header);
      return readHeader();
    }
    setActive(false);
    buffer_.shrink_to_fit();
    stream_.expires_after(timeouts_.idle);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->guarded([&] {
                                if (ec) return self->close();
                                self->setActive(true);
                                self->buffer_.commit(n);
                                self->stream_.expires_after(self->timeouts_.header);
                                self->readHeader();
                              });
                            });
  }

  // REQUIRES: the deadline for the header is set.
  void readHeader() {
    parser_.emplace();
    prepareParser(*parser_);
    parser_->get().body().budget = &budget_;
    headerBytes_ = 0;
    parseHeader();
  }

  // Feeds the parser what has come and reads on until the header is whole.
  // The header is counted here as one: the parser's own limit applies to
  // what it holds at one time, which many small fields never fill.
  void parseHeader() {
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_header_done()) {
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      headerBytes_ += used;
      if (ec == http::error::need_more || (!ec && used == 0)) break;
      if (ec) return onHeader(ec);
    }
    if (parser_->is_header_done()) {
      return onHeader(headerWithinLimits(*parser_, headerBytes_) ? beast::error_code{}
                                                                 : http::error::header_limit);
    }
    if (headerBytes_ + buffer_.size() > HttpServer::kHeaderLimit) {
      return onHeader(http::error::header_limit);
    }
    stream_.async_read_some(buffer_.prepare(kHeaderRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->guarded([&] {
                                if (ec) return self->onHeader(ec);
                                self->buffer_.commit(n);
                                self->parseHeader();
                              });
                            });
  }

  void onHeader(beast::error_code ec) {
    keepAlive_ = false;
    head_ = false;
    if (ec) {
      if (auto status = headerFailureStatus(ec)) {
        return write(failure(*status, *status == 431 ? "header too large" : "bad request"));
      }
      return close();
    }
    stream_.expires_never();
    const auto& header = parser_->get();
    if (auto status = readRequestHeader(*parser_, request_)) {
      return write(failure(*status, "bad request"));
    }
    keepAlive_ = header.keep_alive();
    head_ = header.method() == http::verb::head;
    longWork_ = false;

    std::optional<HttpResponse> refusal;
    try {
      refusal = handler_.screen(request_);
    } catch (...) {
      refusal = failure(500, "failed");
    }
    if (refusal) {
      // The body was not read; the connection cannot be reused unless there
      // was none.
      if (!parser_->is_done()) keepAlive_ = false;
      return write(std::move(*refusal));
    }
    longWork_ = handler_.isLong(request_);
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
      stream_.expires_after(timeouts_.progress);
      return http::async_write(stream_, *cont, [self, cont](beast::error_code wec, std::size_t) {
        self->guarded([&] {
          if (wec) return self->close();
          self->readBody();
        });
      });
    }
    readBody();
  }

  // A transfer keeps its connection while each progress window moves
  // kProgressBytes.
  void startProgress() {
    windowStart_ = Clock::now();
    windowBytes_ = 0;
  }
  void progressed(std::size_t bytes) {
    windowBytes_ += bytes;
    if (windowBytes_ >= HttpServer::kProgressBytes) startProgress();
  }

  void readBody() {
    startProgress();
    readSomeBody();
  }

  void readSomeBody() {
    stream_.expires_at(windowStart_ + timeouts_.progress);
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->guarded([&] { self->onBodyBytes(ec, n); });
                          });
  }

  void onBodyBytes(beast::error_code ec, std::size_t n) {
    if (ec == http::error::body_limit) {
      // Past the cap: the endpoint sees a body it cannot read, and the rest
      // of the stream is abandoned.
      request_.bodyTooLarge = true;
      keepAlive_ = false;
      parser_->get().body().release();
      return dispatch();
    }
    if (isBudgetError(ec)) {
      keepAlive_ = false;
      parser_->get().body().release();
      return write(failure(503, "busy"));
    }
    if (ec) return close();
    progressed(n);
    if (!parser_->is_done()) return readSomeBody();
    stream_.expires_never();
    dispatch();
  }

  void dispatch() {
    if (!request_.bodyTooLarge) {
      request_.body = std::move(parser_->get().body().text);
    } else {
      std::string().swap(parser_->get().body().text);
    }
    auto self = shared_from_this();
    (longWork_ ? longPool_ : pool_).submit([self] {
      HttpResponse response;
      try {
        response = self->handler_.handle(self->request_);
      } catch (...) {
        response = failure(500, "failed");
      }
      // The body is not needed past here; dropping it now keeps a slow
      // reader from holding it.
      std::string().swap(self->request_.body);
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->guarded([&] { self->write(std::move(response)); });
      });
    });
  }

  void write(HttpResponse response) {
    // The reply owns its bytes, or shares them with the page they came from.
    struct Outgoing {
      std::string owned;
      std::shared_ptr<const std::string> shared;
      http::response<http::span_body<const char>> message;
      std::optional<http::response_serializer<http::span_body<const char>>> serializer;
      MemoryBudget* budget = nullptr;
      std::size_t charged = 0;
      ~Outgoing() {
        if (budget) budget->give(charged);
      }
    };
    auto out = std::make_shared<Outgoing>();
    out->owned = std::move(response.body);
    out->shared = std::move(response.shared);
    std::size_t size = out->shared ? out->shared->size() : out->owned.size();
    // A large reply is held until the client has read it, so large ones in
    // flight share a budget; one that does not fit is dropped at once.
    if (size > HttpServer::kSmallReply && !head_) {
      if (state_.replies.take(size)) {
        out->budget = &state_.replies;
        out->charged = size;
      } else {
        std::string().swap(out->owned);
        out->shared = nullptr;
        response = failure(503, "busy");
        out->owned = std::move(response.body);
      }
    }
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
    out->serializer.emplace(message);
    startProgress();
    writeSome(std::move(out));
  }

  template <class Outgoing>
  void writeSome(std::shared_ptr<Outgoing> out) {
    stream_.expires_at(windowStart_ + timeouts_.progress);
    auto& serializer = *out->serializer;
    http::async_write_some(stream_, serializer,
                           [self = shared_from_this(), out](beast::error_code ec, std::size_t n) {
                             self->guarded([&] {
                               if (ec) return self->close();
                               self->progressed(n);
                               if (!out->serializer->is_done()) return self->writeSome(out);
                               self->finishExchange();
                             });
                           });
  }

  void finishExchange() {
    // Nothing of this request outlives its reply: its body goes back to the
    // budget before the connection idles.
    parser_.reset();
    request_ = HttpRequest{};
    if (!keepAlive_) return close();
    setActive(false);
    awaitRequest();
  }

  // Closing with unread request bytes pending would reset the connection and
  // could destroy the reply before the client reads it, so the rest of the
  // request is read and dropped for a short while first.
  void close() {
    setActive(false);
    parser_.reset();
    request_ = HttpRequest{};
    buffer_.clear();
    buffer_.shrink_to_fit();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    lingerEnd_ = Clock::now() + kLingerTime;
    if (!scratch_) scratch_ = std::make_unique<char[]>(kLingerRead);
    drain();
  }

  void drain() {
    stream_.expires_at(std::min(Clock::now() + kLingerPause, lingerEnd_));
    stream_.async_read_some(asio::buffer(scratch_.get(), kLingerRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) return self->guarded([&] { self->drain(); });
                              self->abandon();
                            });
  }

  // Ends the connection at once; cannot fail.
  void abandon() noexcept {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  HttpHandler& handler_;
  WorkerPool& pool_;
  WorkerPool& longPool_;
  ServerState& state_;
  const HttpTimeouts& timeouts_;
  MemoryBudget& budget_;
  beast::flat_buffer buffer_;
  std::size_t headerBytes_ = 0;  // of the request being read, taken by the parser
  std::optional<RequestParser> parser_;
  HttpRequest request_;
  bool keepAlive_ = true;
  bool head_ = false;
  bool longWork_ = false;
  bool active_ = false;
  Clock::time_point windowStart_;
  std::size_t windowBytes_ = 0;
  std::unique_ptr<char[]> scratch_;
  Clock::time_point lingerEnd_;
};

}  // namespace

int screenRawRequest(std::string_view bytes, HttpHandler& handler) {
  RequestParser parser;
  prepareParser(parser);
  parser.eager(false);
  beast::error_code ec;
  std::size_t used = 0;
  // The parser wants the whole header in one piece before it parses fields,
  // as a connection's buffer gives it.
  while (!parser.is_header_done()) {
    std::size_t n = parser.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    if (ec == http::error::need_more) return 0;  // a connection would wait
    if (ec) return headerFailureStatus(ec).value_or(0);
    if (n == 0) return 0;
  }
  if (!headerWithinLimits(parser, used)) return 431;
  HttpRequest request;
  if (auto status = readRequestHeader(parser, request)) return *status;
  std::optional<HttpResponse> refusal = handler.screen(request);
  return refusal ? refusal->status : 0;
}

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
// Sessions hold references to the shared state until the I/O context is
// gone, so it comes first and leaves last; the pools, whose tasks hold
// sessions, leave first.
struct HttpServer::Impl {
  ServerState state;
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  asio::io_context io{static_cast<int>(threads)};
  tcp::acceptor acceptor{io};
  asio::steady_timer backoff{io};
  asio::strand<asio::io_context::executor_type> trimStrand{io.get_executor()};
  asio::steady_timer trimTimer{trimStrand};
  std::atomic<bool> trimPending{false};
  WorkerPool pool;
  WorkerPool longPool{HttpServer::kLongWorkers};

  // Sessions that end while the context goes must not reach the timer.
  ~Impl() { state.quiet = nullptr; }

  // Memory freed by the requests goes back to the system a moment after the
  // last one in flight has ended; when another is in flight by then, the
  // moment comes again when that one ends. Trimming a small heap costs
  // little, and at most once a moment.
  void whenQuiet() {
    if (trimPending.exchange(true)) return;
    asio::post(trimStrand, [this] {
      trimTimer.expires_after(kTrimDelay);
      trimTimer.async_wait([this](beast::error_code ec) {
        trimPending = false;
        if (ec || state.inFlight.load() != 0) return;
        platform::releaseFreeMemory();
      });
    });
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

std::unique_ptr<HttpServer> HttpServer::listen(std::uint16_t port, std::string* error) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  auto& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Another process must not be able to bind the same port, or the
  // fallback to a free port would never run.
  if (!ec &&
      !platform::prepareListeningSocket(static_cast<std::uintptr_t>(acceptor.native_handle()))) {
    ec = asio::error::make_error_code(asio::error::access_denied);
  }
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = ec.message();
    return nullptr;
  }
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

void HttpServer::setTimeouts(const HttpTimeouts& timeouts) { impl_->state.timeouts = timeouts; }

void HttpServer::setBodyBudget(std::size_t bytes) { impl_->state.bodies.setLimit(bytes); }

void HttpServer::setReplyBudget(std::size_t bytes) { impl_->state.replies.setLimit(bytes); }

void HttpServer::setActivity(std::function<void(int)> activity) {
  impl_->state.activity = std::move(activity);
}

std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::stop() { impl_->io.stop(); }

namespace {

// Runs the I/O loop until it is stopped. An exception that escapes a
// handler has already ended the connection it belonged to (its state went
// with the handler); the loop goes on serving the others.
void runLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pelorin: a connection failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "pelorin: a connection failed\n");
    }
  }
}

}  // namespace

void HttpServer::serve(HttpHandler& handler) {
  Impl& impl = *impl_;
  impl.state.quiet = [&impl] { impl.whenQuiet(); };
  // Only one accept is pending at a time, so `accept` never runs twice at once.
  std::function<void()> accept = [&] {
    impl.acceptor.async_accept(asio::make_strand(impl.io), [&](beast::error_code ec,
                                                               tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // A connection that went away before it was taken is not a fault.
        if (ec == asio::error::connection_aborted) return accept();
        // Out of descriptors or memory: the shortage passes as deadlines
        // close connections, so wait a moment instead of spinning.
        impl.backoff.expires_after(kAcceptBackoff);
        impl.backoff.async_wait([&](beast::error_code) { accept(); });
        return;
      }
      try {
        beast::error_code ignored;
        // Without it every reply waits for the peer's delayed ACK.
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(std::move(socket), handler, impl.pool, impl.longPool, impl.state)
            ->start();
      } catch (...) {
        // The connection is dropped; the listener goes on.
      }
      accept();
    });
  };
  accept();
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < impl.threads; ++i) {
    try {
      helpers.emplace_back([&] { runLoop(impl.io); });
    } catch (const std::system_error&) {
      break;  // fewer I/O threads still serve
    }
  }
  runLoop(impl.io);
  impl.io.stop();
  for (auto& t : helpers) t.join();
}

}  // namespace pelorin
