#include "channel/news.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.h"

namespace pelorin {
namespace {

using nlohmann::json;

TEST(NewerThan, ComparesTheFirstThreeNumbers) {
  struct Case {
    std::string a, b;
    bool newer;
  };
  const std::vector<Case> cases = {
      {"1.0.1", "1.0.0", true},
      {"1.1", "1.0.0", true},
      {"2-beta", "1.0.0", true},
      {"1.10.0", "1.9.9", true},  // numbers, not texts
      {"1.0.0", "1.0.0", false},
      {"1.0", "1.0.0", false},
      {"1.0.0.9", "1.0.0", false},  // a fourth piece does not count
      {"", "1.0.0", false},
      {"0.9.9", "1.0.0", false},
      {"v2.0.0", "1.0.0", false},  // a piece without leading digits is 0
      {"1.0.0", "1.0.1", false},
      {"1.0.0", "", true},
      {"99999999999999999999999999.0.0", "1.0.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(newerThan(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(CentralAd, IdBecomesText) {
  struct Case {
    std::string id;  // the JSON text of the site's "id"
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"("a1")", "a1"},
      {R"("  spaced id \n")", "spaced id"},
      {"7", "7"},
      {"1000000", "1e+06"},
      {"123456", "123456"},
      {"-7", "-7"},
      {"1.5", "1.5"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1e21", "1e+21"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"null", ""},
      {"true", "true"},
      {R"([1,"x"])", R"([1,"x"])"},
  };
  for (const Case& c : cases) {
    centralAd sent;
    sent.ID = json::parse(c.id);
    EXPECT_EQ(sent.ad().ID, c.text) << c.id;
  }
}

TEST(CentralAd, BodyAndLinkTextComeFirst) {
  centralAd sent;
  sent.Title = "t";
  sent.Body = "body";
  sent.Text = "text";
  sent.LinkText = "go";
  sent.Label = "label";
  sent.Until = "2026-01-01";
  newsAd kept = sent.ad();
  EXPECT_EQ(kept.Text, "body");
  EXPECT_EQ(kept.Label, "go");
  EXPECT_EQ(kept.Title, "t");
  EXPECT_EQ(kept.Until, "2026-01-01");
  sent.Body.clear();
  sent.LinkText.clear();
  EXPECT_EQ(sent.ad().Text, "text");
  EXPECT_EQ(sent.ad().Label, "label");
}

TEST(ParseSiteDocument, TakesTheFirstValueOnly) {
  EXPECT_EQ(parseSiteDocument(R"( {"a":1} and more)"), json::parse(R"({"a":1})"));
  EXPECT_EQ(parseSiteDocument(R"({"a":"cut off)"), std::nullopt);
  EXPECT_EQ(parseSiteDocument(""), std::nullopt);
  EXPECT_EQ(parseSiteDocument(R"({"id":1e400})"), std::nullopt);
}

TEST(ParseSiteDocument, RefusesDeepNestingBeforeParsing) {
  // An ad id nested far past the stack a worker has, as lists and as objects.
  const std::size_t kDeep = 100000;
  const std::string lists = R"({"id":)" + std::string(kDeep, '[') + std::string(kDeep, ']') + "}";
  std::string objects = R"({"id":)";
  for (std::size_t i = 0; i < kDeep; ++i) objects += R"({"a":)";
  objects += "0" + std::string(kDeep + 1, '}');
  EXPECT_EQ(parseSiteDocument(lists), std::nullopt);
  EXPECT_EQ(parseSiteDocument(objects), std::nullopt);
  // At the limit the document is read.
  const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_NE(parseSiteDocument(atLimit), std::nullopt);
}

TEST(WithoutDismissed, KeepsTheOthersInOrder) {
  news record;
  for (const char* id : {"a", "b", "c", "1e+06"})
    record.Ads.push_back(newsAd{id, "", "x", "", "", ""});
  news shown = withoutDismissed(record, {"b", "1e+06", "never sent"});
  ASSERT_EQ(shown.Ads.size(), 2u);
  EXPECT_EQ(shown.Ads[0].ID, "a");
  EXPECT_EQ(shown.Ads[1].ID, "c");
  EXPECT_EQ(newsJson(withoutDismissed(record, {"a", "b", "c", "1e+06"})),
            R"({"latest":"","url":"","newer":false,"ads":[]})");
}

}  // namespace
}  // namespace pelorin
