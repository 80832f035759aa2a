#include "channel/site_channel.h"

#include <cstdio>
#include <utility>

#include "platform/http_client.h"
#include "platform/local_time.h"

namespace pelorin {

namespace {

constexpr long kStatusOk = 200;

// Today as "YYYY-MM-DD" in the user's time zone; empty when the system
// cannot tell, which keeps every announcement whatever its last day.
std::string localDate() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::optional<platform::LocalTime> local = platform::localTime(now.count());
  if (!local) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local->year % 10000, local->month, local->day);
  return text;
}

}  // namespace

std::string siteDocumentUrl(std::string_view siteUrl, std::string_view appId,
                            std::string_view name) {
  if (siteUrl.ends_with('/')) siteUrl.remove_suffix(1);
  std::string url(siteUrl);
  url += "/apps/";
  url += appId;
  url += '/';
  url += name;
  return url;
}

bool getJSON(const std::string& address, nlohmann::json& target) {
  if (!isHttpsAddress(address)) return false;
  platform::HttpReply reply = platform::httpRequest(
      "GET", address, {"Cache-Control: no-cache"}, "",
      std::chrono::duration_cast<std::chrono::milliseconds>(kSiteFetchDeadline),
      kMaxSiteDocumentBytes);
  if (!reply.ok || reply.status != kStatusOk) return false;
  // A body cut at the limit reads only if its value ended before the cut.
  std::optional<nlohmann::json> doc = parseSiteDocument(reply.body);
  if (!doc) return false;
  target = std::move(*doc);
  return true;
}

bool getJSON(const std::string& address, versionRecord& target) {
  nlohmann::json doc;
  if (!getJSON(address, doc)) return false;
  std::optional<versionRecord> record = readVersionRecord(doc);
  if (!record) return false;
  target = std::move(*record);
  return true;
}

NewsChannel::NewsChannel(std::string siteUrl, std::string appId, std::string appVersion,
                         Clock clock, Today today)
    : siteUrl_(std::move(siteUrl)),
      appId_(std::move(appId)),
      appVersion_(std::move(appVersion)),
      clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
      today_(today ? std::move(today) : Today(localDate)) {}

news NewsChannel::fetchNews() {
  std::lock_guard<std::mutex> hold(lock_);
  if (kept_ && clock_() - kept_->made < kNewsMaxAge) return kept_->record;
  // A build without a site asks nothing and has nothing new to tell.
  if (siteUrl_.empty()) return news{};

  std::optional<versionRecord> version{versionRecord{}};
  if (!getJSON(siteDocumentUrl(siteUrl_, appId_, "version.json"), *version)) version.reset();
  // The announcements are asked for whatever became of the version record.
  std::optional<nlohmann::json> announcements{nlohmann::json{}};
  if (!getJSON(siteDocumentUrl(siteUrl_, appId_, "ads.json"), *announcements))
    announcements.reset();

  news record = makeNews(version, announcements, siteUrl_, appVersion_, today_());
  // Failures are kept too: a site that is down is not asked again for a while.
  kept_ = Kept{record, clock_()};
  auto offered = std::make_shared<std::set<std::string>>();
  for (const newsAd& ad : record.Ads) offered->insert(ad.ID);
  offered_.store(std::move(offered));
  return record;
}

std::set<std::string> NewsChannel::offeredAdIds() const {
  std::shared_ptr<const std::set<std::string>> offered = offered_.load();
  return offered ? *offered : std::set<std::string>();
}

}  // namespace pelorin
