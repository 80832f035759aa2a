#include "base/hex.h"

namespace pelorin {

namespace {
constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";
}  // namespace

std::string lowerHex(const unsigned char* bytes, std::size_t size) {
  std::string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kLower[bytes[i] >> 4]);
    text.push_back(kLower[bytes[i] & 0x0F]);
  }
  return text;
}

void appendUpperHex(std::string& out, unsigned char byte) {
  out.push_back(kUpper[byte >> 4]);
  out.push_back(kUpper[byte & 0x0F]);
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace pelorin
