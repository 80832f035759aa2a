#include "service/job_endpoints.h"

#include <optional>
#include <thread>

#include "platform/desktop.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/folders.h"

namespace pelorin {

namespace {

// A record body with any `data` and an optional list of texts `parts`.
std::optional<JobRequest> readJobBody(const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body) return std::nullopt;
  return readJobRequest(*body);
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
