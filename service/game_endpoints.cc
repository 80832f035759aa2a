#include "service/game_endpoints.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/json_span.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/draft.h"
#include "store/games.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// The id of a load or delete body. Any body that cannot name a game reads as
// an id of none, which the store does not find.
std::string requestedID(const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return "";
  return recordText(*body, "id").value_or("");
}

}  // namespace

ApiResult draftEndpoint(const fs::path& dataDir, const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  if (StoreStatus failure = writeDraft(dataDir, *body)) {
    return storeFailure(*failure, WriteFailureText::kSystemText);
  }
  return ApiResult::ok();
}

ApiResult savedEndpoint(const fs::path& savedDir, const ApiRequest&) {
  return ApiResult::json(*listSaved(savedDir));
}

ApiResult saveEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::optional<std::string> id = recordText(*body, "id");
  if (!id) return ApiResult::fail(kBadBody);
  // A missing `data` is stored as null, the JSON form of "no value", so the
  // saved file is still valid JSON.
  std::string_view data = memberText(*body, "data").value_or("null");
  StoreResult<std::string> saved = saveGame(savedDir, *id, data);
  if (!saved.ok()) return storeFailure(saved.failure());
  nlohmann::ordered_json reply = {{"id", saved.value()}};
  return ApiResult::json(reply.dump());
}

ApiResult loadEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  StoreResult<std::string> game = loadGame(savedDir, requestedID(request));
  if (!game.ok()) return storeFailure(game.failure());
  return ApiResult::json(game.value());
}

ApiResult deleteEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  if (StoreStatus failure = deleteGame(savedDir, requestedID(request))) {
    return storeFailure(*failure);
  }
  return ApiResult::json(*listSaved(savedDir));
}

}  // namespace pelorin
