#include "service/endpoints.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/app.h"
#include "base/json_span.h"
#include "platform/desktop.h"
#include "service/channel_endpoints.h"
#include "service/docx_endpoint.h"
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
  if (prefs.InkSaving) record["inkSaving"] = true;
  if (!prefs.Seen.empty()) {
    nlohmann::ordered_json seen = nlohmann::ordered_json::object();
    for (const auto& id : prefs.Seen) seen[id] = true;
    record["seen"] = seen;
  }
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The last state reply, given again while its parts stay the same: pages
// ask for the state at every load, and a list of a thousand games is large.
struct StateReply {
  std::mutex lock;
  std::string draft;
  std::string prefs;
  ListText saved;
  std::shared_ptr<const std::string> body;
};

ApiResult state(const ApiRequest&) {
  Prefs prefs;
  {
    std::lock_guard<std::mutex> hold(prefsLock());
    prefs = loadPrefs(configDir());
  }
  std::string record = prefsRecord(prefs);
  std::string draft = readDraft(configDir());
  ListText saved = listSaved(savedDir());

  static StateReply* const last = new StateReply();
  std::lock_guard<std::mutex> hold(last->lock);
  if (!last->body || last->saved != saved || last->draft != draft || last->prefs != record) {
    const std::string folder = nlohmann::json(std::string(kApp.outputFolderName)).dump();
    const std::string version = nlohmann::json(std::string(kApp.version)).dump();
    // The draft and the saved list are JSON texts already; they go in as
    // they are.
    const std::string_view parts[] = {
        R"({"draft":)", draft,  R"(,"folder":)",  folder,  R"(,"prefs":)", record,
        R"(,"saved":)", *saved, R"(,"version":)", version, "}\n"};
    std::string body;
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    body.reserve(size);
    for (std::string_view part : parts) body += part;
    last->body = std::make_shared<const std::string>(std::move(body));
    last->draft = std::move(draft);
    last->prefs = std::move(record);
    last->saved = std::move(saved);
  }
  return ApiResult::sharedBody(last->body);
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

// The editor's remembered choices: {"inkSaving": bool}, nothing else.
ApiResult setPrefs(const ApiRequest& request) {
  auto body = readJson(request);
  if (!body || !body->is_object()) return ApiResult::fail(kBadBody);
  auto ink = body->find("inkSaving");
  if (ink == body->end() || !ink->is_boolean()) return ApiResult::fail(kBadBody);
  std::lock_guard<std::mutex> hold(prefsLock());
  Prefs prefs = loadPrefs(configDir());
  prefs.InkSaving = ink->get<bool>();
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

void openSite() {
  if (!kSiteUrl.empty()) platform::openBrowser(std::string(kSiteUrl));
}

std::map<std::string, Endpoint, std::less<>> programEndpoints(EndpointContext context) {
  std::map<std::string, Endpoint, std::less<>> table;
  table["/api/ping"] = [](const ApiRequest&) { return ApiResult::ok(); };
  table["/api/state"] = state;
  table["/api/accept"] = accept;
  table["/api/prefs"] = setPrefs;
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
  table["/api/docx"] = [](const ApiRequest& r) {
    return docxEndpoint(outputDir, platform::openFile, r);
  };
  // The news cache lives as long as the route table, that is for the run.
  auto channel = std::make_shared<NewsChannel>(std::string(kSiteUrl), std::string(kApp.siteAppId),
                                               std::string(kApp.version));
  table["/api/news"] = [channel](const ApiRequest& r) {
    return newsEndpoint(*channel, configDir(), r);
  };
  table["/api/adseen"] = [channel](const ApiRequest& r) {
    return adSeenEndpoint(*channel, configDir(), r);
  };
  return table;
}

}  // namespace pelorin
