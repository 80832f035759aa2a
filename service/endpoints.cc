#include "service/endpoints.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/app.h"
#include "base/json_span.h"
#include "platform/desktop.h"
#include "service/errors.h"
#include "service/game_endpoints.h"
#include "service/json_body.h"
#include "store/draft.h"
#include "store/folders.h"
#include "store/games.h"
#include "store/prefs.h"

namespace pelorin {

namespace {

constexpr auto kQuitDelay = std::chrono::milliseconds(300);

std::string prefsRecord(const Prefs& prefs) {
  nlohmann::ordered_json record = {{"accepted", prefs.Accepted}};
  if (!prefs.Seen.empty()) {
    nlohmann::ordered_json seen = nlohmann::ordered_json::object();
    for (const auto& id : prefs.Seen) seen[id] = true;
    record["seen"] = seen;
  }
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiResult state(const ApiRequest&) {
  Prefs prefs;
  {
    std::lock_guard<std::mutex> hold(prefsLock());
    prefs = loadPrefs(configDir());
  }
  std::string folder = nlohmann::json(std::string(kApp.outputFolderName)).dump();
  std::string version = nlohmann::json(std::string(kApp.version)).dump();
  // The draft and the saved list are JSON texts already; they go in as they are.
  return ApiResult::json(R"({"draft":)" + readDraft(configDir()) + R"(,"folder":)" + folder +
                         R"(,"prefs":)" + prefsRecord(prefs) + R"(,"saved":)" +
                         listSaved(savedDir()) + R"(,"version":)" + version + "}");
}

ApiResult accept(const ApiRequest&) {
  std::lock_guard<std::mutex> hold(prefsLock());
  Prefs prefs = loadPrefs(configDir());
  prefs.Accepted = true;
  if (auto failure = savePrefs(configDir(), prefs)) {
    return storeFailure({StoreFailure::Kind::kWriteFailed, *failure},
                        WriteFailureText::kSystemText);
  }
  return ApiResult::ok();
}

ApiResult link(const ApiRequest& request) {
  auto body = readJson(request);
  if (!body) return ApiResult::fail(kBadBody);
  auto url = textMember(*body, "url");
  if (!url) return ApiResult::fail(kBadBody);
  // Only https addresses are handed to the desktop; plain http, files, mail
  // and program schemes never are.
  if (url->size() < 8 || url->compare(0, 8, "https://") != 0) return ApiResult::fail(kBadLink);
  platform::openBrowser(*url);
  return ApiResult::ok();
}

ApiResult folder(const ApiRequest&) {
  platform::openFile(outputDir());
  return ApiResult::ok();
}

}  // namespace

void openSite() { platform::openBrowser(std::string(kSiteUrl)); }

std::map<std::string, Endpoint, std::less<>> programEndpoints(EndpointContext context) {
  std::map<std::string, Endpoint, std::less<>> table;
  table["/api/ping"] = [](const ApiRequest&) { return ApiResult::ok(); };
  table["/api/state"] = state;
  table["/api/accept"] = accept;
  table["/api/quit"] = [quit = context.quit](const ApiRequest&) {
    std::thread([quit] {
      std::this_thread::sleep_for(kQuitDelay);
      if (quit) quit();
    }).detach();
    return ApiResult::ok();
  };
  table["/api/link"] = link;
  table["/api/folder"] = folder;
  table["/api/draft"] = [](const ApiRequest& r) { return draftEndpoint(configDir(), r); };
  table["/api/saved"] = [](const ApiRequest& r) { return savedEndpoint(savedDir(), r); };
  table["/api/save"] = [](const ApiRequest& r) { return saveEndpoint(savedDir(), r); };
  table["/api/load"] = [](const ApiRequest& r) { return loadEndpoint(savedDir(), r); };
  table["/api/delete"] = [](const ApiRequest& r) { return deleteEndpoint(savedDir(), r); };
  return table;
}

}  // namespace pelorin
