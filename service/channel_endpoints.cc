#include "service/channel_endpoints.h"

#include <mutex>

#include "service/errors.h"
#include "service/json_body.h"
#include "store/prefs.h"

namespace pelorin {

ApiResult newsEndpoint(NewsChannel& channel, const std::filesystem::path& dataDir,
                       const ApiRequest&) {
  news record = channel.fetchNews();
  Prefs prefs;
  {
    std::lock_guard<std::mutex> hold(prefsLock());
    prefs = loadPrefs(dataDir);
  }
  return ApiResult::json(newsJson(withoutDismissed(std::move(record), prefs.Seen)));
}

ApiResult adSeenEndpoint(NewsChannel& channel, const std::filesystem::path& dataDir,
                         const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  auto id = recordText(*body, "id");
  if (!id) return ApiResult::fail(kBadBody);
  const std::set<std::string> offered = channel.offeredAdIds();
  std::lock_guard<std::mutex> hold(prefsLock());
  Prefs prefs = loadPrefs(dataDir);
  if (!id->empty() && id->size() < kMaxDismissedIdBytes) addSeen(prefs, *id, offered);
  if (auto failure = savePrefs(dataDir, prefs)) {
    return storeFailure({StoreFailure::Kind::kWriteFailed, *failure},
                        WriteFailureText::kSystemText);
  }
  return ApiResult::ok();
}

}  // namespace pelorin
