#pragma once
// The room's small defences: the wait that grows with each wrong code from an
// address, the message rate of a connection, the rules of names and device
// ids, and a comparison of secrets in constant time.
#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelorin {

using RoomClock = std::chrono::steady_clock;

// Each wrong code from one address doubles that address's wait, from
// kFirstWait up to kLongestWait. The table holds at most kMaxAddresses
// addresses; the one changed longest ago goes first.
class WrongCodes {
 public:
  static constexpr std::chrono::milliseconds kFirstWait{1000};
  static constexpr std::chrono::milliseconds kLongestWait{10 * 60 * 1000};
  static constexpr std::size_t kMaxAddresses = 4096;

  // The time `address` must still wait, or none.
  std::optional<std::chrono::milliseconds> waiting(const std::string& address,
                                                   RoomClock::time_point now) const;
  // Counts a wrong code from `address`; gives the wait it now has.
  std::chrono::milliseconds wrong(const std::string& address, RoomClock::time_point now);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int failures = 0;
    RoomClock::time_point until;
    std::list<std::string>::iterator age;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> ages_;  // oldest change first
};

// A token bucket: kBurst messages at once, refilled at kPerSecond.
class MessageRate {
 public:
  static constexpr double kPerSecond = 20;
  static constexpr double kBurst = 20;

  explicit MessageRate(RoomClock::time_point now) : last_(now) {}
  // Takes one token; false when the bucket is empty.
  bool take(RoomClock::time_point now);

 private:
  double tokens_ = kBurst;
  RoomClock::time_point last_;
};

inline constexpr std::size_t kMaxNameChars = 24;
inline constexpr std::size_t kMinDeviceChars = 22;
inline constexpr std::size_t kMaxDeviceChars = 64;

// A player's name as shown: control and direction characters removed, white
// space trimmed at both ends. None when it is empty then, or longer than
// kMaxNameChars characters. REQUIRES: `name` is UTF-8.
std::optional<std::string> cleanName(std::string_view name);

// A device id is kMinDeviceChars to kMaxDeviceChars of [A-Za-z0-9_-].
bool isDeviceId(std::string_view id);

// Compares in a time that depends only on the lengths. An empty secret
// matches nothing.
bool sameSecret(std::string_view given, std::string_view secret);

}  // namespace pelorin
