#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelorin::platform {
namespace {

TEST(RandomBytes, FillsTheBuffer) {
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(randomBytes(a, sizeof a));
  ASSERT_TRUE(randomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}
}  // namespace
}  // namespace pelorin::platform
