#include "service/site_request.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(IsCrossSite, FetchMetadataFirstThenOrigin) {
  constexpr std::string_view kOwn = "http://127.0.0.1:47845";
  struct Case {
    std::string_view fetchSite, origin;
    bool cross;
  };
  const Case cases[] = {
      {"same-origin", "", false},
      {"none", "", false},
      {"cross-site", "", true},
      {"same-site", "", true},  // another port of 127.0.0.1 is another program
      {"cross-site", kOwn, true},
      {"same-origin", "https://evil.example", false},  // the browser's word wins
      {"made-up", "", true},
      {"", "", false},
      {"", kOwn, false},
      {"", "https://evil.example", true},
      {"", "http://127.0.0.1:47846", true},
      {"", "null", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isCrossSite(c.fetchSite, c.origin, kOwn), c.cross) << c.fetchSite << " " << c.origin;
  }
}

TEST(SiteOpenPace, OneStartPerInterval) {
  SiteOpenPace pace;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(pace.take(t0));
  EXPECT_FALSE(pace.take(t0));
  EXPECT_FALSE(pace.take(t0 + kSiteOpenInterval / 2));
  EXPECT_TRUE(pace.take(t0 + kSiteOpenInterval));
  EXPECT_FALSE(pace.take(t0 + kSiteOpenInterval + kSiteOpenInterval / 2));
  EXPECT_TRUE(pace.take(t0 + 5 * kSiteOpenInterval));
}

}  // namespace
}  // namespace pelorin
