#include "service/job_endpoints.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "base/json_span.h"
#include "platform/desktop.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/folders.h"

namespace pelorin {

namespace {

using Parts = std::optional<std::vector<std::string>>;

struct JobBody {
  std::string data;  // the member as sent; "null" when there is none
  Parts parts;
};

// A record body with any `data` and an optional list of texts `parts`.
std::optional<JobBody> readJobBody(const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body) return std::nullopt;
  JobBody out{"null", std::nullopt};
  if (*body == "null") return out;
  if (body->front() != '{') return std::nullopt;
  if (auto data = memberText(*body, "data")) out.data = std::string(*data);
  if (auto parts = memberText(*body, "parts")) {
    nlohmann::json list = nlohmann::json::parse(*parts, nullptr, false);
    if (list.is_null()) return out;
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& id : list) {
      if (!id.is_string()) return std::nullopt;
      ids.push_back(id.get<std::string>());
    }
    out.parts = std::move(ids);
  }
  return out;
}

// The browser may take seconds to start; the reply never waits for it.
void openWindowLater(std::string url, int width, int height) {
  std::thread([url = std::move(url), width, height] {
    platform::openApp(url, width, height, localDir() / "window");
  }).detach();
}

}  // namespace

ApiResult playEndpoint(JobTable& jobs, const std::string& address, const ApiRequest& request) {
  auto body = readJobBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::string id = jobs.addJob(std::move(body->data), std::nullopt);
  openWindowLater("http://" + address + "/play?job=" + id, kPlayWidth, kPlayHeight);
  return ApiResult::ok();
}

ApiResult printEndpoint(JobTable& jobs, const std::string& address, const ApiRequest& request) {
  auto body = readJobBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::string id = jobs.addJob(std::move(body->data), std::move(body->parts));
  openWindowLater("http://" + address + "/kit?auto=1&job=" + id, kPrintWidth, kPrintHeight);
  return ApiResult::ok();
}

}  // namespace pelorin
