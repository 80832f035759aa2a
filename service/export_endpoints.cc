#include "service/export_endpoints.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app.h"
#include "base/json_span.h"
#include "platform/desktop.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/exports.h"
#include "store/folders.h"
#include "store/safe_file.h"

namespace pelorin {

namespace {

struct FileBody {
  std::string name;
  std::optional<std::string> data;  // the member as sent, never re-serialised
};

std::optional<FileBody> readFileBody(const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body) return std::nullopt;
  auto name = recordText(*body, "name");
  if (!name) return std::nullopt;
  FileBody out{std::move(*name), std::nullopt};
  if (body->front() == '{') {
    if (auto data = memberText(*body, "data")) out.data = std::string(*data);
  }
  return out;
}

ApiResult written(const StoreResult<std::filesystem::path>& result) {
  if (!result.ok()) return storeFailure(result.failure());
  platform::selectInFolder(result.value());
  nlohmann::json reply = {{"path", result.value().string()}};
  return ApiResult::json(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

ApiResult itemFileEndpoint(const ApiRequest& request) {
  auto body = readFileBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::string stem = safeName(body->name, kApp.title);
  return written(writeNewOutput(outputDir(), stem, kApp.gameFileExtension,
                                body->data ? *body->data : std::string("null")));
}

ApiResult exportEndpoint(const PageValues& values, const ApiRequest& request) {
  auto body = readFileBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::string page = fillPage(gameTemplate(), values, body->data, std::nullopt);
  std::string stem = safeName(body->name, kApp.title) + " - " + std::string(kApp.noun);
  return written(writeNewOutput(outputDir(), stem, ".html", page));
}

}  // namespace pelorin
