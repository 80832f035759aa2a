// What a user sees with more than one network:
// - A VPN that hands out a private address (10.8.0.6 from a company's VPN,
//   say) adds that address, after the home or school network's 192.168 one,
//   so the board still shows the address the phones can reach. A VPN in the
//   shared range 100.64/10 (as some mesh VPNs use) is not a local network and
//   is left out. When the room's own network is also 10/8, the system's order
//   decides between the two.
// - Docker's bridge (docker0, 172.17.0.1) and the bridges of virtual machines
//   are private and kept: the room also listens there, which only lets the
//   containers reach it. 172.16/12 comes after 192.168 and 10, so the bridge
//   is shown only on a machine with no other local network. A bridge with no
//   container attached has no carrier, so the system reports it down and it
//   is left out.
#include "room/addresses.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

namespace {

using Octets = std::array<std::uint8_t, 4>;

// The ranges a room may listen on, best first; a range's index is its rank.
struct Range {
  Octets base;
  int prefixBits;
};
constexpr std::array<Range, 4> kRoomRanges{{
    {{192, 168, 0, 0}, 16},
    {{10, 0, 0, 0}, 8},
    {{172, 16, 0, 0}, 12},
    {{169, 254, 0, 0}, 16},
}};
constexpr int kMaxOctetDigits = 3;
constexpr unsigned kMaxOctet = 255;

// A dotted IPv4 address of exactly four decimal parts, each 0-255 without a
// leading zero (a leading zero reads as octal to some parsers, so such text
// is refused rather than guessed at). Anything else, IPv6 included, is none.
std::optional<Octets> parseIPv4(std::string_view text) {
  Octets octets{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < octets.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::size_t start = at;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < kMaxOctetDigits) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    std::size_t digits = at - start;
    if (digits == 0 || value > kMaxOctet || (digits > 1 && text[start] == '0')) return std::nullopt;
    octets[part] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return octets;
}

std::uint32_t toNumber(const Octets& o) {
  return (std::uint32_t{o[0]} << 24) | (std::uint32_t{o[1]} << 16) | (std::uint32_t{o[2]} << 8) |
         std::uint32_t{o[3]};
}

// The rank of the range holding `address`, or none.
std::optional<std::size_t> rangeOf(const Octets& address) {
  std::uint32_t value = toNumber(address);
  for (std::size_t rank = 0; rank < kRoomRanges.size(); ++rank) {
    const Range& range = kRoomRanges[rank];
    std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefixBits);
    if ((value & mask) == toNumber(range.base)) return rank;
  }
  return std::nullopt;
}

std::string dotted(const Octets& o) {
  return std::to_string(o[0]) + '.' + std::to_string(o[1]) + '.' + std::to_string(o[2]) + '.' +
         std::to_string(o[3]);
}

}  // namespace

std::vector<std::string> roomAddresses(const std::vector<NetInterface>& interfaces) {
  std::array<std::vector<std::string>, kRoomRanges.size()> byRange;
  std::vector<std::uint32_t> seen;
  for (const NetInterface& entry : interfaces) {
    if (!entry.up || entry.loopback) continue;
    // Anything outside the ranges is left out, 127/8 included even on an
    // interface the system does not call loopback.
    std::optional<Octets> address = parseIPv4(entry.address);
    if (!address) continue;
    std::optional<std::size_t> rank = rangeOf(*address);
    if (!rank) continue;
    std::uint32_t number = toNumber(*address);
    if (std::find(seen.begin(), seen.end(), number) != seen.end()) continue;
    seen.push_back(number);
    byRange[*rank].push_back(dotted(*address));
  }
  std::vector<std::string> picked;
  for (auto& range : byRange) picked.insert(picked.end(), range.begin(), range.end());
  return picked;
}

}  // namespace pelorin
