#include "service/token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelorin {
namespace {

TEST(NewToken, Is48LowerHexAndDiffersEachTime) {
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    std::string token = newToken();
    ASSERT_EQ(token.size(), 48u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

TEST(SameToken, OnlyTheWholeTokenMatches) {
  const std::string token(48, 'a');
  EXPECT_TRUE(sameToken(token, token));
  EXPECT_FALSE(sameToken(std::string(47, 'a'), token));
  EXPECT_FALSE(sameToken(token + "a", token));
  EXPECT_FALSE(sameToken(std::string(47, 'a') + "b", token));
  EXPECT_FALSE(sameToken("", ""));
}

}  // namespace
}  // namespace pelorin
