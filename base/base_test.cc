#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/base64.h"
#include "base/hex.h"
#include "base/http_date.h"

namespace pelorin {
namespace {

TEST(Base64, EncodesTheStandardVectors) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << bytes;
  EXPECT_EQ(base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Hex, WritesEachByteHighHalfFirst) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(lowerHex(bytes, sizeof bytes), "000fa5ff");
  std::string percent;
  for (unsigned char b : bytes) appendUpperHex(percent, b);
  EXPECT_EQ(percent, "000FA5FF");
  EXPECT_TRUE(isLowerHexDigit('a'));
  EXPECT_FALSE(isLowerHexDigit('A'));
  EXPECT_FALSE(isLowerHexDigit('g'));
}

TEST(HttpDate, IsTheImfFixdateInGmt) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  const std::pair<long long, std::string> cases[] = {
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const auto& [epoch, text] : cases) {
    EXPECT_EQ(httpDate(system_clock::time_point(seconds(epoch))), text);
  }
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(httpDate(system_clock::time_point(seconds(784111777)) + std::chrono::milliseconds(999)),
            "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace pelorin
