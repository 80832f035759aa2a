// The only translation unit of the room that includes Boost.Beast.
#include "room/room_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/socket.h"

namespace pelorin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kRemotePrefix = "/h/";
constexpr std::string_view kNotFound = "404 page not found\n";

// Whatever a page asks of the listener is on its own address: its scripts
// and styles are inline, its pictures data, its channel the live one.
std::string contentPolicy(const std::string& host) {
  return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
         "img-src data:; media-src data: blob:; font-src data:; connect-src 'self' ws://" +
         host + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace

// What the listener's connections share, on its I/O thread. The sessions
// hold it, so it stays while any of them is left, even as the server goes.
struct RoomServer::Shared {
  struct Live;

  std::set<std::string, std::less<>> hosts;  // "address:port", as a Host header must read
  RoomServerSetup setup;
  Room* room = nullptr;
  ConnId nextId = 1;
  std::map<ConnId, std::weak_ptr<Live>> lives;

  std::mutex countLock;
  std::condition_variable countChanged;
  std::size_t connections = 0;

  void deliver(const RoomSend& send);
  void countDown() {
    std::lock_guard<std::mutex> hold(countLock);
    --connections;
    countChanged.notify_all();
  }
};

// The I/O context goes last: destroying it destroys the handlers still
// queued, and with them the sessions they hold.
struct RoomServer::Impl {
  asio::io_context io{1};
  std::vector<tcp::acceptor> acceptors;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::uint16_t port = 0;
  std::vector<std::string> hostOrder;
  std::thread thread;

  void accept(tcp::acceptor& acceptor);
};

namespace {

// Runs one step of a connection; a failure inside ends that connection only.
template <class Step, class Close>
void guarded(Step&& step, Close&& close) {
  try {
    step();
  } catch (...) {
    close();
  }
}

std::string peerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  return ec ? std::string() : endpoint.address().to_string();
}

}  // namespace

// One live channel (a WebSocket after its upgrade).
struct RoomServer::Shared::Live : std::enable_shared_from_this<Live> {
  Live(std::shared_ptr<Shared> server, tcp::socket socket, std::string address)
      : server(std::move(server)), ws(std::move(socket)), address(std::move(address)) {}

  ~Live() {
    if (id != 0) {
      server->lives.erase(id);
      server->room->disconnect(id);
    }
    server->countDown();
  }

  void start(http::request<http::empty_body> upgrade) {
    request = std::move(upgrade);
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout timeouts;
    timeouts.handshake_timeout = kHeaderTime;
    timeouts.idle_timeout = kLiveIdle;
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.read_message_max(Room::kPhoneMessageLimit);
    ws.auto_fragment(false);
    auto self = shared_from_this();
    ws.async_accept(request, [self](beast::error_code ec) {
      guarded(
          [&] {
            if (ec) return self->drop();
            self->id = self->server->nextId++;
            self->server->lives[self->id] = self;
            self->server->room->connect(self->id, self->address);
            self->read();
          },
          [&] { self->drop(); });
    });
  }

  void read() {
    auto self = shared_from_this();
    ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
      guarded([&] { self->onMessage(ec); }, [&] { self->drop(); });
    });
  }

  void onMessage(beast::error_code ec) {
    if (ec) return drop();
    if (!ws.got_text()) return drop();
    std::string text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    switch (server->room->receive(id, text)) {
      case Verdict::kDrop:
        return drop();
      case Verdict::kHosted:
        ws.read_message_max(Room::kHostMessageLimit);
        break;
      case Verdict::kKeep:
        break;
    }
    read();
  }

  void send(std::shared_ptr<const std::string> text) {
    if (ending || dropped) return;
    queued += text->size();
    if (queued > kOutgoingLimit) return drop();
    outbox.push_back(std::move(text));
    if (!writing) write();
  }

  // Ends the channel once what is queued has gone.
  void end() {
    ending = true;
    if (!writing) closeFrame();
  }

  void write() {
    if (outbox.empty()) {
      writing = false;
      if (ending) closeFrame();
      return;
    }
    writing = true;
    ws.text(true);
    auto self = shared_from_this();
    ws.async_write(asio::buffer(*outbox.front()), [self](beast::error_code ec, std::size_t) {
      guarded(
          [&] {
            if (ec || self->dropped) return self->drop();
            self->queued -= self->outbox.front()->size();
            self->outbox.pop_front();
            self->write();
          },
          [&] { self->drop(); });
    });
  }

  void closeFrame() {
    if (closing || dropped) return;
    closing = true;
    auto self = shared_from_this();
    ws.async_close(websocket::close_code::normal, [self](beast::error_code) { self->drop(); });
  }

  // Ends the connection at once; cannot fail. The queue stays until the
  // session goes: a write in flight still points into its front.
  void drop() noexcept {
    dropped = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  std::shared_ptr<Shared> server;
  websocket::stream<beast::tcp_stream> ws;
  std::string address;
  http::request<http::empty_body> request;
  ConnId id = 0;
  beast::flat_buffer buffer;
  std::deque<std::shared_ptr<const std::string>> outbox;
  std::size_t queued = 0;
  bool writing = false;
  bool ending = false;
  bool closing = false;
  bool dropped = false;
};

namespace {

// One plain HTTP request, answered and closed, or handed on as a live
// channel.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::shared_ptr<RoomServer::Shared> server, tcp::socket socket)
      : server_(std::move(server)), stream_(std::move(socket)) {}

  ~Exchange() {
    if (!handedOn_) server_->countDown();
  }

  void start() {
    address_ = peerAddress(stream_.socket());
    parser_.header_limit(static_cast<std::uint32_t>(RoomServer::kHeaderLimit));
    parser_.body_limit(0);
    // The whole header within its deadline, however slowly it trickles.
    stream_.expires_after(RoomServer::kHeaderTime);
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, parser_, [self](beast::error_code ec, std::size_t) {
      guarded([&] { self->onRequest(ec); }, [&] { self->abandon(); });
    });
  }

 private:
  void onRequest(beast::error_code ec) {
    if (ec) return abandon();
    const auto& request = parser_.get();
    if (request.count(http::field::host) != 1) return reply(400, "bad request\n", "text/plain");
    std::string host(request[http::field::host]);
    if (!server_->hosts.count(host)) return reply(403, "forbidden\n", "text/plain");
    host_ = host;
    // A page of another site must not reach the room through the phone's
    // browser.
    if (request.count(http::field::origin) &&
        request[http::field::origin] != std::string_view("http://" + host)) {
      return reply(403, "forbidden\n", "text/plain");
    }
    if (request.method() != http::verb::get) return reply(404, kNotFound, "text/plain");
    std::string_view target = request.target();
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/live" && websocket::is_upgrade(request)) return upgrade();
    if (path == "/") {
      return reply(200, std::string(*server_->setup.phonePage), "text/html; charset=utf-8");
    }
    if (path.substr(0, kRemotePrefix.size()) == kRemotePrefix &&
        server_->room->remoteAllowed(address_, path.substr(kRemotePrefix.size()))) {
      return reply(200, server_->setup.remotePage(*server_->room), "text/html; charset=utf-8");
    }
    reply(404, kNotFound, "text/plain");
  }

  void upgrade() {
    handedOn_ = true;
    auto live = std::make_shared<RoomServer::Shared::Live>(server_, stream_.release_socket(),
                                                           std::move(address_));
    live->start(parser_.release());
  }

  void reply(int status, std::string_view body, std::string_view type) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(status));
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    response->set("Referrer-Policy", "no-referrer");
    if (!host_.empty()) response->set("Content-Security-Policy", contentPolicy(host_));
    response->body() = std::string(body);
    response->keep_alive(false);
    response->prepare_payload();
    stream_.expires_after(RoomServer::kHeaderTime);
    auto self = shared_from_this();
    http::async_write(stream_, *response,
                      [self, response](beast::error_code, std::size_t) { self->abandon(); });
  }

  void abandon() noexcept {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  std::shared_ptr<RoomServer::Shared> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::string address_;
  std::string host_;
  bool handedOn_ = false;
};

// Runs the I/O loop until it is stopped; an exception that escapes a
// handler has ended its connection, and the loop goes on with the others.
void runLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pelorin: a room connection failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "pelorin: a room connection failed\n");
    }
  }
}

}  // namespace

void RoomServer::Impl::accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([this, &acceptor](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      try {
        bool room;
        {
          std::lock_guard<std::mutex> hold(shared->countLock);
          room = shared->connections < kMaxConnections;
          if (room) ++shared->connections;
        }
        if (room) {
          beast::error_code ignored;
          socket.set_option(tcp::no_delay(true), ignored);
          std::make_shared<Exchange>(shared, std::move(socket))->start();
        }
      } catch (...) {
        // The connection is dropped; the listener goes on.
      }
    }
    accept(acceptor);
  });
}

void RoomServer::Shared::deliver(const RoomSend& send) {
  for (ConnId id : send.to) {
    auto it = lives.find(id);
    if (it == lives.end()) continue;
    auto live = it->second.lock();
    if (!live) continue;
    if (send.text) {
      live->send(send.text);
    } else {
      live->end();
    }
  }
}

RoomServer::RoomServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

RoomServer::~RoomServer() { stop(); }

std::unique_ptr<RoomServer> RoomServer::listen(RoomServerSetup setup, std::string* error) {
  auto impl = std::make_shared<Impl>();
  std::uint16_t port = setup.port;
  beast::error_code ec;
  for (const std::string& text : setup.addresses) {
    auto address = asio::ip::make_address_v4(text, ec);
    if (ec) continue;
    tcp::acceptor acceptor(impl->io);
    tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec &&
        !platform::prepareListeningSocket(static_cast<std::uintptr_t>(acceptor.native_handle()))) {
      ec = asio::error::make_error_code(asio::error::access_denied);
    }
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) continue;
    // The first address bound fixes the port of the others.
    if (port == 0) port = acceptor.local_endpoint().port();
    std::string host = text + ":" + std::to_string(port);
    impl->shared->hosts.insert(host);
    impl->hostOrder.push_back(host);
    impl->acceptors.push_back(std::move(acceptor));
  }
  if (impl->acceptors.empty()) {
    if (error) *error = ec ? ec.message() : "no address";
    return nullptr;
  }
  impl->port = port;
  impl->shared->setup = std::move(setup);
  return std::unique_ptr<RoomServer>(new RoomServer(std::move(impl)));
}

std::uint16_t RoomServer::port() const { return impl_->port; }

std::vector<std::string> RoomServer::hosts() const { return impl_->hostOrder; }

RoomSink RoomServer::sink() {
  std::weak_ptr<Impl> weak = impl_;
  return [weak](RoomSend send) {
    auto impl = weak.lock();
    if (!impl) return;
    // Queued handlers go with the I/O context, which the shared state outlives.
    asio::post(impl->io,
               [shared = impl->shared.get(), send = std::move(send)] { shared->deliver(send); });
  };
}

void RoomServer::serve(Room& room) {
  impl_->shared->room = &room;
  for (auto& acceptor : impl_->acceptors) impl_->accept(acceptor);
  impl_->thread = std::thread([impl = impl_.get()] { runLoop(impl->io); });
}

void RoomServer::stop() {
  Impl& impl = *impl_;
  if (!impl.thread.joinable()) {
    beast::error_code ignored;
    for (auto& acceptor : impl.acceptors) acceptor.close(ignored);
    return;
  }
  std::promise<void> closed;
  asio::post(impl.io, [&] {
    beast::error_code ignored;
    for (auto& acceptor : impl.acceptors) acceptor.close(ignored);
    closed.set_value();
  });
  closed.get_future().wait();
  {
    Shared& shared = *impl.shared;
    std::unique_lock<std::mutex> hold(shared.countLock);
    shared.countChanged.wait_for(hold, kCloseGrace, [&] { return shared.connections == 0; });
  }
  impl.io.stop();
  impl.thread.join();
}

}  // namespace pelorin
