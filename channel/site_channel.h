#pragma once
// Asking the maker's site: the two documents over HTTPS, and the news
// record made from them, kept for half an hour.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "channel/news.h"

namespace pelorin {

// The whole of one fetch: connecting, the header and the body.
inline constexpr std::chrono::seconds kSiteFetchDeadline{8};
// How long a news record, a failed one included, answers for the site.
inline constexpr std::chrono::seconds kNewsMaxAge{1800};

// The address of document `name` of app `appId` on the site whose root is
// `siteUrl` (with or without its closing slash).
std::string siteDocumentUrl(std::string_view siteUrl, std::string_view appId,
                            std::string_view name);

// One GET of an https `address` whose reply must be status 200 with a JSON
// value that ends within kMaxSiteDocumentBytes. False on any failure, with
// `target` then unchanged.
bool getJSON(const std::string& address, nlohmann::json& target);
// The same, read as a version record; a value of a wrong type is a failure.
bool getJSON(const std::string& address, versionRecord& target);

class NewsChannel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Today = std::function<std::string()>;  // the local date, "YYYY-MM-DD"

  // `clock` and `today` are there for tests; a channel uses the steady clock
  // and the local date when they are not given.
  NewsChannel(std::string siteUrl, std::string appId, std::string appVersion, Clock clock = {},
              Today today = {});
  NewsChannel(const NewsChannel&) = delete;
  NewsChannel& operator=(const NewsChannel&) = delete;

  // The news record: the kept one while it is younger than kNewsMaxAge,
  // otherwise fresh from the site; with no site (an empty `siteUrl`), an
  // empty record that says nothing is newer, without any request. One fetch runs at a time; callers
  // that come during it wait and get its record.
  news fetchNews();
  // The ids of the announcements in the kept record (none before the first
  // fetch); never fetches, and never waits for a fetch.
  std::set<std::string> offeredAdIds() const;

 private:
  struct Kept {
    news record;
    std::chrono::steady_clock::time_point made;
  };

  const std::string siteUrl_;
  const std::string appId_;
  const std::string appVersion_;
  const Clock clock_;
  const Today today_;
  std::mutex lock_;  // the news lock: held through a whole fetch
  std::optional<Kept> kept_;
  // The ids of kept_'s announcements, readable without the news lock.
  std::atomic<std::shared_ptr<const std::set<std::string>>> offered_;
};

}  // namespace pelorin
