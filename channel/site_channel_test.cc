#include "channel/site_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_client.h"
#include "testing/scoped_env.h"
#include "testing/test_site.h"

namespace pelorin {
namespace {

using nlohmann::json;
using testing::ScopedEnv;
using testing::TestSite;

constexpr const char* kToday = "2026-03-15";
constexpr const char* kVersionPath = "/apps/pelorin/version.json";
constexpr const char* kAdsPath = "/apps/pelorin/ads.json";
constexpr int kTwoMiB = 2 << 20;

// The channel against a real HTTPS site on this machine, with a clock the
// test moves by hand.
class SiteChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new TestSite(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(site_->started()) << "the test site did not start";
    env_.set("SSL_CERT_FILE", site_->caFile().string());
    env_.set("SSL_CERT_DIR", std::nullopt);
    site_->setRoutes(json::object());
  }

  // The news record as the pages get it, asked after the kept one expired.
  json freshNews() {
    now_ += kNewsMaxAge;
    return json::parse(newsJson(channel_.fetchNews()));
  }

  std::string documentUrl(const char* path) const { return site_->url() + (path + 1); }

  std::size_t requestsSoFar() const { return site_->requests().size(); }

  static inline TestSite* site_ = nullptr;
  ScopedEnv env_;
  std::chrono::steady_clock::time_point now_{};
  NewsChannel channel_{site_->url(), "pelorin", "1.0.0", [this] { return now_; },
                       [] { return std::string(kToday); }};
};

TEST_F(SiteChannelTest, TheVersionRecordGivesLatestUrlAndNewer) {
  struct Case {
    const char* what;
    json version;  // the document the site sends
    json reply;    // the record without its (empty) ads
  };
  const std::string site = site_->url();
  const std::vector<Case> cases = {
      {"the same version",
       {{"version", "1.0.0"}, {"url", "https://dl.example/p"}, {"notes", "n"}},
       {{"latest", "1.0.0"}, {"url", "https://dl.example/p"}, {"notes", "n"}, {"newer", false}}},
      {"newer",
       {{"version", "1.2.0"}, {"url", "https://dl.example/p"}},
       {{"latest", "1.2.0"}, {"url", "https://dl.example/p"}, {"newer", true}}},
      {"newer, no url: the site itself",
       {{"version", "1.1.0"}},
       {{"latest", "1.1.0"}, {"url", site}, {"newer", true}}},
      {"a plain http url: the site itself",
       {{"version", "1.1.0"}, {"url", "http://dl.example/p"}},
       {{"latest", "1.1.0"}, {"url", site}, {"newer", true}}},
      {"a fourth piece is not newer",
       {{"version", "1.0.0.9"}, {"url", "https://dl.example/p"}},
       {{"latest", "1.0.0.9"}, {"url", "https://dl.example/p"}, {"newer", false}}},
      {"2-beta counts as 2",
       {{"version", "2-beta"}, {"other", {1, 2}}},
       {{"latest", "2-beta"}, {"url", site}, {"newer", true}}},
      {"a version that is not a text",
       {{"version", 2}},
       {{"latest", ""}, {"url", ""}, {"newer", false}, {"error", true}}},
  };
  for (const Case& c : cases) {
    site_->setRoutes({{kVersionPath, {{"json", c.version}}}});
    json reply = freshNews();
    EXPECT_EQ(reply["ads"], json::array()) << c.what;
    reply.erase("ads");
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST_F(SiteChannelTest, TheAnnouncementsDocumentGivesTheAds) {
  struct Case {
    const char* what;
    std::string document;  // the body the site sends
    json ads;
  };
  const std::vector<Case> cases = {
      {"a list, in the site's order",
       R"({"ads":[{"id":"b","title":"B","text":"bb"},{"id":"a","body":"aa","linkText":"L"}]})",
       json::parse(R"([{"id":"b","title":"B","text":"bb"},{"id":"a","text":"aa","label":"L"}])")},
      {"a single object", R"({"id":"one","text":"only","link":"https://x.example/a"})",
       json::parse(R"([{"id":"one","text":"only","link":"https://x.example/a"}])")},
      {"an empty list reads the document as one announcement",
       R"({"ads":[],"id":"top","text":"t"})", json::parse(R"([{"id":"top","text":"t"}])")},
      {"a list that is not a list reads the document as one announcement",
       R"({"ads":"no","id":"top","text":"t"})", json::parse(R"([{"id":"top","text":"t"}])")},
      {"a value of the wrong type drops the whole list",
       R"({"ads":[{"id":"fine","text":"ok"},{"id":"bad","text":5}]})", json::array()},
      {"an entry that is not an object drops the whole list",
       R"({"ads":[{"id":"fine","text":"ok"},"bare"]})", json::array()},
      {"a single object of the wrong type", R"({"title":["x"]})", json::array()},
      {"a document that is a list", R"([{"id":"x","text":"t"}])", json::array()},
      {"not JSON", "<html>", json::array()},
      {"null entries and values read as empty",
       R"({"ads":[null,{"id":null,"title":"T","text":null}]})",
       json::parse(R"([{"id":"T|","title":"T","text":""}])")},
      {"neither title nor text: dropped", R"({"ads":[{"id":"x","link":"https://x.example/"}]})",
       json::array()},
      {"no id: title, bar and text", R"({"ads":[{"title":"T","text":"x"},{"body":"only body"}]})",
       json::parse(
           R"([{"id":"T|x","title":"T","text":"x"},{"id":"|only body","text":"only body"}])")},
      {"ids as numbers", R"({"ads":[{"id":1000000,"text":"a"},{"id":7,"text":"b"}]})",
       json::parse(R"([{"id":"1e+06","text":"a"},{"id":"7","text":"b"}])")},
      {"a link that is not https loses its button only",
       R"({"ads":[{"id":"h","title":"T","text":"x","link":"http://x.example/","label":"go"},)"
       R"({"id":"j","text":"y","link":"javascript:void 0"},{"id":"s","text":"z","link":"HTTPS://x"}]})",
       json::parse(R"([{"id":"h","title":"T","text":"x","label":"go"},{"id":"j","text":"y"},)"
                   R"({"id":"s","text":"z"}])")},
      {"until yesterday goes, today and later stay",
       R"({"ads":[{"id":"y","text":"a","until":"2026-03-14"},{"id":"t","text":"b","until":"2026-03-15"},)"
       R"({"id":"n","text":"c","until":"2026-04-01"}]})",
       json::parse(R"([{"id":"t","text":"b","until":"2026-03-15"},)"
                   R"({"id":"n","text":"c","until":"2026-04-01"}])")},
      {"an until in another form is compared as it is",
       R"({"ads":[{"id":"a","text":"a","until":"2026/12/31"},{"id":"b","text":"b","until":"1.1.2099"}]})",
       json::parse(R"([{"id":"a","text":"a","until":"2026/12/31"}])")},
  };
  for (const Case& c : cases) {
    // The announcements are asked for even when the version record fails.
    site_->setRoutes({{kAdsPath, {{"body", c.document}}}});
    json reply = freshNews();
    EXPECT_EQ(reply["ads"], c.ads) << c.what;
    EXPECT_EQ(reply["error"], true) << c.what;
  }
}

TEST_F(SiteChannelTest, OnePairOfRequestsAnswersForHalfAnHour) {
  site_->setRoutes({{kVersionPath, {{"json", {{"version", "1.2.0"}}}}},
                    {kAdsPath, {{"json", {{"id", "a"}, {"text", "x"}}}}}});
  std::size_t before = requestsSoFar();
  news first = channel_.fetchNews();
  now_ += kNewsMaxAge - std::chrono::seconds(1);
  news second = channel_.fetchNews();
  EXPECT_EQ(newsJson(second), newsJson(first));
  std::vector<json> asked = site_->requests();
  ASSERT_EQ(asked.size(), before + 2);
  EXPECT_EQ(asked[before]["path"], kVersionPath);
  EXPECT_EQ(asked[before + 1]["path"], kAdsPath);
  EXPECT_EQ(asked[before]["cacheControl"], "no-cache");
  EXPECT_EQ(asked[before + 1]["cacheControl"], "no-cache");

  now_ += std::chrono::seconds(1);
  channel_.fetchNews();
  EXPECT_EQ(requestsSoFar(), before + 4) << "asked again once half an hour has passed";
}

TEST_F(SiteChannelTest, AFailureIsKeptForHalfAnHourToo) {
  site_->setRoutes({{kVersionPath, {{"status", 500}, {"json", {{"version", "1.2.0"}}}}}});
  EXPECT_TRUE(channel_.fetchNews().Error);
  std::size_t asked = requestsSoFar();

  // The site comes back, but the failure answers until it expires.
  site_->setRoutes({{kVersionPath, {{"json", {{"version", "1.2.0"}}}}}});
  now_ += kNewsMaxAge - std::chrono::seconds(1);
  EXPECT_TRUE(channel_.fetchNews().Error);
  EXPECT_EQ(requestsSoFar(), asked);

  now_ += std::chrono::seconds(1);
  news fresh = channel_.fetchNews();
  EXPECT_FALSE(fresh.Error);
  EXPECT_EQ(fresh.Latest, "1.2.0");
}

TEST_F(SiteChannelTest, WithoutASiteNothingIsAskedAndNothingIsNew) {
  site_->setRoutes({{kVersionPath, {{"json", {{"version", "9.0.0"}}}}},
                    {kAdsPath, {{"json", {{"id", "a"}, {"text", "x"}}}}}});
  std::size_t before = requestsSoFar();
  NewsChannel none{"", "pelorin", "1.0.0"};
  json reply = json::parse(newsJson(none.fetchNews()));
  EXPECT_EQ(reply.value("newer", true), false) << reply.dump();
  EXPECT_EQ(reply.value("error", false), false) << "no site is not a failure: " << reply.dump();
  EXPECT_TRUE(reply.value("ads", json::array()).empty()) << reply.dump();
  EXPECT_EQ(requestsSoFar(), before);
}

TEST_F(SiteChannelTest, GetJsonFailsOnAnythingButAWholeDocumentWith200) {
  const std::string httpTwin = site_->plainUrl() + (kVersionPath + 1);
  struct Case {
    const char* what;
    json route;  // of the version document
    bool read;
  };
  const std::string padded = R"({"version":"1.1.0"})";
  const std::vector<Case> cases = {
      {"a plain 200", {{"json", {{"version", "1.1.0"}}}}, true},
      {"a status of 404", {{"status", 404}, {"json", {{"version", "1.1.0"}}}}, false},
      {"a status of 203", {{"status", 203}, {"json", {{"version", "1.1.0"}}}}, false},
      {"a body of 2 MiB", {{"filler", kTwoMiB}}, false},
      {"a body that never ends", {{"endless", true}}, false},
      {"a value that ends within the limit, then 2 MiB more",
       {{"body", padded}, {"pad", kTwoMiB}},
       true},
      {"not JSON", {{"body", "<html>"}}, false},
      {"a redirect to https", {{"location", "/moved"}}, true},
      {"a redirect to http", {{"location", httpTwin}}, false},
      {"a redirect to a file", {{"location", "file:///etc/hostname"}}, false},
  };
  for (const Case& c : cases) {
    site_->setRoutes({{kVersionPath, c.route}, {"/moved", {{"json", {{"version", "1.1.0"}}}}}});
    versionRecord record;
    EXPECT_EQ(getJSON(documentUrl(kVersionPath), record), c.read) << c.what;
    if (c.read) {
      EXPECT_EQ(record.Version, "1.1.0") << c.what;
    }
  }
  // The http twin itself answers; the channel never asks it.
  site_->setRoutes({{kVersionPath, {{"json", {{"version", "1.1.0"}}}}}});
  json doc;
  EXPECT_FALSE(getJSON(httpTwin, doc));
  EXPECT_EQ(platform::httpRequest("GET", httpTwin, {}, "", std::chrono::seconds(8), 4096).status,
            200);
}

TEST_F(SiteChannelTest, TheClientStopsReadingAtTheLimit) {
  site_->setRoutes({{kVersionPath, {{"endless", true}}}});
  platform::HttpReply reply = platform::httpRequest("GET", documentUrl(kVersionPath), {}, "",
                                                    std::chrono::seconds(8), 1 << 20);
  // Cut at the limit, not ended by the deadline.
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.cut);
  EXPECT_EQ(reply.body.size(), std::size_t{1} << 20);
}

TEST_F(SiteChannelTest, OnlyTheAuthoritiesGivenAreTrusted) {
  json doc;
  site_->setRoutes({{kVersionPath, {{"json", {{"version", "1.1.0"}}}}}});
  const std::string url = documentUrl(kVersionPath);
  ASSERT_TRUE(getJSON(url, doc));

  env_.set("SSL_CERT_FILE", std::nullopt);
  EXPECT_FALSE(getJSON(url, doc)) << "the system's authorities do not know the test site";
  env_.set("SSL_CERT_DIR", site_->caDir().string());
  EXPECT_TRUE(getJSON(url, doc)) << "SSL_CERT_DIR names a folder of trusted authorities";

  TestSite stranger("unknown");
  ASSERT_TRUE(stranger.started());
  stranger.setRoutes({{kVersionPath, {{"json", {{"version", "1.1.0"}}}}}});
  env_.set("SSL_CERT_FILE", site_->caFile().string());
  EXPECT_FALSE(getJSON(stranger.url() + (kVersionPath + 1), doc))
      << "a certificate from an unknown authority";
  EXPECT_EQ(stranger.requests().size(), 0u) << "nothing was sent to it";
}

}  // namespace
}  // namespace pelorin
