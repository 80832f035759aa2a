#include "service/site_request.h"

namespace pelorin {

bool isCrossSite(std::string_view fetchSite, std::string_view origin, std::string_view ownOrigin) {
  if (!fetchSite.empty()) return fetchSite != "same-origin" && fetchSite != "none";
  return !origin.empty() && origin != ownOrigin;
}

bool SiteOpenPace::take(Clock::time_point now) {
  const Clock::rep interval =
      std::chrono::duration_cast<Clock::duration>(kSiteOpenInterval).count();
  Clock::rep last = last_.load();
  const Clock::rep at = now.time_since_epoch().count();
  // min() is far in the past: the first start always goes.
  while (last == Clock::time_point::min().time_since_epoch().count() || at - last >= interval) {
    if (last_.compare_exchange_weak(last, at)) return true;
  }
  return false;
}

}  // namespace pelorin
