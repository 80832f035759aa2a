#include "service/token.h"

#include <cstdio>
#include <cstdlib>

#include "base/hex.h"
#include "platform/random.h"

namespace pelorin {

namespace {
constexpr std::size_t kTokenBytes = 24;
}  // namespace

std::string newToken() {
  unsigned char bytes[kTokenBytes];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    std::fputs("no cryptographic random source\n", stderr);
    std::abort();
  }
  return lowerHex(bytes, sizeof bytes);
}

bool sameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

}  // namespace pelorin
