#include "docx/base64.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(DecodeBase64, TakesOnlyWholePaddedGroupsOfTheStandardAlphabet) {
  const struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"+/+/", std::string("\xFB\xFF\xBF")},
      {"TQ", std::nullopt},        // unpadded
      {"TQ=", std::nullopt},       // short padding
      {"TQ==TWFu", std::nullopt},  // padding inside
      {"TW\nFu", std::nullopt},    // line feed
      {"TWF\r", std::nullopt},     // carriage return
      {"-_-_", std::nullopt},      // URL alphabet
      {"T===", std::nullopt},      // three pad characters
      {"TWFu ", std::nullopt},     // trailing space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeBase64(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace pelorin
