#include "room/guards.h"

#include <algorithm>

#include "base/utf8.h"

namespace pelorin {

namespace {

using std::chrono::milliseconds;

// Characters that would let a name hide, reorder or break the text around it.
bool isHiddenChar(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x061C || c == 0x200E || c == 0x200F) return true;
  if (c >= 0x202A && c <= 0x202E) return true;
  if (c >= 0x2066 && c <= 0x2069) return true;
  return false;
}

}  // namespace

std::optional<milliseconds> WrongCodes::waiting(const std::string& address,
                                                RoomClock::time_point now) const {
  auto it = entries_.find(address);
  if (it == entries_.end() || it->second.until <= now) return std::nullopt;
  // Rounded up, so a wait never reads as 0 while it lasts.
  auto left = std::chrono::ceil<milliseconds>(it->second.until - now);
  return std::max(left, milliseconds(1));
}

milliseconds WrongCodes::wrong(const std::string& address, RoomClock::time_point now) {
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxAddresses) {
      entries_.erase(ages_.front());
      ages_.pop_front();
    }
    ages_.push_back(address);
    it = entries_.emplace(address, Entry{0, now, std::prev(ages_.end())}).first;
  } else {
    ages_.splice(ages_.end(), ages_, it->second.age);
  }
  Entry& entry = it->second;
  // 2^10 s is past the longest wait already; counting on would only overflow.
  entry.failures = std::min(entry.failures + 1, 11);
  milliseconds wait = std::min(kFirstWait * (1 << (entry.failures - 1)), kLongestWait);
  entry.until = now + wait;
  return wait;
}

bool MessageRate::take(RoomClock::time_point now) {
  double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (seconds > 0) tokens_ = std::min(kBurst, tokens_ + seconds * kPerSecond);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

std::optional<std::string> cleanName(std::string_view name) {
  std::u32string text = decodeUtf8(name);
  std::u32string kept;
  for (char32_t c : text) {
    if (!isHiddenChar(c)) kept.push_back(c);
  }
  std::size_t begin = 0, end = kept.size();
  while (begin < end && isUnicodeSpace(kept[begin])) ++begin;
  while (end > begin && isUnicodeSpace(kept[end - 1])) --end;
  if (begin == end || end - begin > kMaxNameChars) return std::nullopt;
  return encodeUtf8(std::u32string_view(kept).substr(begin, end - begin));
}

bool isDeviceId(std::string_view id) {
  if (id.size() < kMinDeviceChars || id.size() > kMaxDeviceChars) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool sameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size() || secret.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return diff == 0;
}

}  // namespace pelorin
