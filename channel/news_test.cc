#include "channel/news.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using nlohmann::json;

constexpr std::string_view kSite = "https://site.example/";
constexpr std::string_view kToday = "2026-03-15";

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

// The announcements that makeNews keeps from an announcements document, as
// the JSON the pages get.
std::string adsOf(const std::string& document) {
  auto doc = parseSiteDocument(document);
  news record = makeNews(versionRecord{"1.0.0", "", ""}, doc, kSite, "1.0.0", kToday);
  return json::parse(newsJson(record))["ads"].dump();
}

TEST(MakeNews, ReadsTheAnnouncementsDocument) {
  struct Case {
    const char* what;
    std::string document;
    std::string ads;
  };
  const std::vector<Case> cases = {
      {"a list, in the site's order",
       R"({"ads":[{"id":"b","title":"B","text":"bb"},{"id":"a","body":"aa","label":"L"}]})",
       R"([{"id":"b","text":"bb","title":"B"},{"id":"a","label":"L","text":"aa"}])"},
      {"a single object", R"({"id":"one","text":"only","link":"https://x.example/a"})",
       R"([{"id":"one","link":"https://x.example/a","text":"only"}])"},
      {"an empty list reads the document as one announcement",
       R"({"ads":[],"id":"top","text":"t"})", R"([{"id":"top","text":"t"}])"},
      {"a list that is not a list reads the document as one announcement",
       R"({"ads":"no","id":"top","text":"t"})", R"([{"id":"top","text":"t"}])"},
      {"a value of the wrong type drops the whole list",
       R"({"ads":[{"id":"fine","text":"ok"},{"id":"bad","text":5}]})", "[]"},
      {"an entry that is not an object drops the whole list",
       R"({"ads":[{"id":"fine","text":"ok"},"bare"]})", "[]"},
      {"a single object of the wrong type", R"({"title":["x"]})", "[]"},
      {"a document that is a list", R"([{"id":"x","text":"t"}])", "[]"},
      {"not JSON", "<html>", "[]"},
      {"null entries and values read as empty",
       R"({"ads":[null,{"id":null,"title":"T","text":null}]})",
       R"([{"id":"T|","text":"","title":"T"}])"},
      {"neither title nor text: dropped", R"({"ads":[{"id":"x","link":"https://x.example/"}]})",
       "[]"},
      {"no id: title, bar and text", R"({"ads":[{"title":"T","text":"x"},{"body":"only body"}]})",
       R"([{"id":"T|x","text":"x","title":"T"},{"id":"|only body","text":"only body"}])"},
      {"ids as numbers", R"({"ads":[{"id":1000000,"text":"a"},{"id":7,"text":"b"}]})",
       R"([{"id":"1e+06","text":"a"},{"id":"7","text":"b"}])"},
      {"a link that is not https loses its button only",
       R"({"ads":[{"id":"h","title":"T","text":"x","link":"http://x.example/","label":"go"},)"
       R"({"id":"j","text":"y","link":"javascript:void 0"},{"id":"s","text":"z","link":"HTTPS://x.example/"}]})",
       R"([{"id":"h","label":"go","text":"x","title":"T"},{"id":"j","text":"y"},)"
       R"({"id":"s","text":"z"}])"},
      {"until yesterday goes, today and later stay",
       R"({"ads":[{"id":"y","text":"a","until":"2026-03-14"},{"id":"t","text":"b","until":"2026-03-15"},)"
       R"({"id":"n","text":"c","until":"2026-04-01"}]})",
       R"([{"id":"t","text":"b","until":"2026-03-15"},{"id":"n","text":"c","until":"2026-04-01"}])"},
      {"an until in another form is compared as it is",
       R"({"ads":[{"id":"a","text":"a","until":"2026/12/31"},{"id":"b","text":"b","until":"1.1.2099"}]})",
       R"([{"id":"a","text":"a","until":"2026/12/31"}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(adsOf(c.document), c.ads) << c.what;
}

TEST(MakeNews, TheVersionRecordGivesLatestUrlAndNewer) {
  struct Case {
    const char* what;
    std::string document;
    std::string reply;  // the record without its (empty) ads
  };
  const std::vector<Case> cases = {
      {"the same version", R"({"version":"1.0.0","url":"https://dl.example/p","notes":"n"})",
       R"({"latest":"1.0.0","url":"https://dl.example/p","notes":"n","newer":false,"ads":[]})"},
      {"newer, no url: the site", R"({"version":"1.1.0"})",
       R"({"latest":"1.1.0","url":"https://site.example/","newer":true,"ads":[]})"},
      {"a plain http url: the site", R"({"version":"1.1.0","url":"http://dl.example/p"})",
       R"({"latest":"1.1.0","url":"https://site.example/","newer":true,"ads":[]})"},
      {"a fourth piece is not newer", R"({"version":"1.0.0.9","url":"https://dl.example/p"})",
       R"({"latest":"1.0.0.9","url":"https://dl.example/p","newer":false,"ads":[]})"},
      {"2-beta is newer", R"({"version":"2-beta","other":[1,2]})",
       R"({"latest":"2-beta","url":"https://site.example/","newer":true,"ads":[]})"},
      {"a version that is not a text fails", R"({"version":2})",
       R"({"latest":"","url":"","newer":false,"ads":[],"error":true})"},
      {"not an object fails", R"(["1.1.0"])",
       R"({"latest":"","url":"","newer":false,"ads":[],"error":true})"},
  };
  for (const Case& c : cases) {
    std::optional<versionRecord> version;
    if (auto doc = parseSiteDocument(c.document)) version = readVersionRecord(*doc);
    EXPECT_EQ(newsJson(makeNews(version, std::nullopt, kSite, "1.0.0", kToday)), c.reply) << c.what;
  }
}

TEST(ParseSiteDocument, TakesTheFirstValueOnly) {
  EXPECT_EQ(parseSiteDocument(R"( {"a":1} and more)"), json::parse(R"({"a":1})"));
  EXPECT_EQ(parseSiteDocument(R"({"a":"cut off)"), std::nullopt);
  EXPECT_EQ(parseSiteDocument(""), std::nullopt);
  EXPECT_EQ(parseSiteDocument(R"({"id":1e400})"), std::nullopt);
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
