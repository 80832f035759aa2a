#pragma once
// The room's listener for phones: plain HTTP and WebSocket on local-network
// addresses, one port, a thread of its own. It serves the phone page, the
// host's remote page and the live channel, nothing else, and shares nothing
// with the loopback service but the room it is handed. Every wait on a
// client has a deadline and every failure ends that one connection.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "room/room.h"

namespace pelorin {

struct RoomServerSetup {
  std::vector<std::string> addresses;  // IPv4 texts, the first the preferred one
  std::uint16_t port = 0;              // 0 lets the system choose
  std::shared_ptr<const std::string> phonePage;
  // The host's remote page, built when it is asked for; runs on the
  // listener's thread.
  std::function<std::string(const Room&)> remotePage;
};

class RoomServer {
 public:
  static constexpr std::size_t kMaxConnections = 300;
  // A connection whose replies waiting to be sent pass this is dropped.
  static constexpr std::size_t kOutgoingLimit = 2u << 20;
  static constexpr std::size_t kHeaderLimit = 8 * 1024;
  static constexpr std::chrono::seconds kHeaderTime{10};
  // A live channel with no frame for this long is dropped; the server pings
  // it at half the time, and phones ping every 20 s.
  static constexpr std::chrono::seconds kLiveIdle{60};
  // On stop, the phones are given this long to receive the last message.
  static constexpr std::chrono::milliseconds kCloseGrace{1000};

  ~RoomServer();
  // Binds every address on one port (those that cannot be bound are left
  // out). None when not one could be, with the reason in *error.
  static std::unique_ptr<RoomServer> listen(RoomServerSetup setup, std::string* error);
  std::uint16_t port() const;
  // "address:port" of each address listened on, the preferred one first.
  std::vector<std::string> hosts() const;
  // What the room sends through. Safe from any thread, and after stop().
  RoomSink sink();
  // Starts serving `room` on the listener's own thread.
  // REQUIRES: `room` outlives the server; called once.
  void serve(Room& room);
  // Closes the listener at once (its port is free on return), gives the
  // connections kCloseGrace to send what is queued, and ends them.
  void stop();

  // The listener's insides, defined where it is built.
  struct Shared;
  struct Impl;

 private:
  explicit RoomServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace pelorin
