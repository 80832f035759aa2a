#pragma once
// "/gosite": who may ask for the maker's site to be opened, and how often.
#include <atomic>
#include <chrono>
#include <string_view>

namespace pelorin {

// The least time between two browser starts for the maker's site.
inline constexpr std::chrono::milliseconds kSiteOpenInterval{1000};

// True when the request comes from a page of another site. The browser's
// Fetch Metadata decides: only "same-origin" and "none" (the user typed or
// bookmarked the address) pass. A request without it (an older browser)
// passes unless it names an Origin other than `ownOrigin`, the service's
// own "http://127.0.0.1:port".
bool isCrossSite(std::string_view fetchSite, std::string_view origin, std::string_view ownOrigin);

// Lets through one start per kSiteOpenInterval, whichever threads ask.
class SiteOpenPace {
 public:
  using Clock = std::chrono::steady_clock;
  // True when a start may go now; it then counts as the latest.
  bool take(Clock::time_point now = Clock::now());

 private:
  std::atomic<Clock::rep> last_{Clock::time_point::min().time_since_epoch().count()};
};

}  // namespace pelorin
