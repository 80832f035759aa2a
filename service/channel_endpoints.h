#pragma once
// "/api/news" and "/api/adseen": the site's news for the pages, and the
// announcements the user has dismissed.
#include <filesystem>

#include "channel/site_channel.h"
#include "service/api.h"

namespace pelorin {

// The news record without the announcements dismissed in "prefs.json" of
// `dataDir`. Never fails: a site that cannot be had gives a record that
// says so. The preferences lock is taken only after the fetch, so a slow
// site holds up no other endpoint.
ApiResult newsEndpoint(NewsChannel& channel, const std::filesystem::path& dataDir,
                       const ApiRequest& request);

// Reads {"id": text} and marks the id dismissed, unless it is empty or at
// least kMaxDismissedIdBytes long; the preferences are saved either way.
// The ids `channel` offers now are the last to go when the dismissed ids
// reach their bound.
ApiResult adSeenEndpoint(NewsChannel& channel, const std::filesystem::path& dataDir,
                         const ApiRequest& request);

}  // namespace pelorin
