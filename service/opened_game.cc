#include "service/opened_game.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.h"
#include "platform/files.h"
#include "service/errors.h"
#include "service/json_body.h"

namespace pelorin {

namespace {

// How a failure travels between two instances; the words are the serving
// instance's own.
constexpr std::string_view kFailureSize = "size";
constexpr std::string_view kFailureRead = "read";

std::string dumpJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

OpenedGame readOpenedGame(const std::filesystem::path& path) {
  OpenedGame game;
  game.name = utf8Path(path.filename());
  std::error_code ignored;
  auto size = std::filesystem::file_size(path, ignored);
  if (!ignored && size > kMaxOpenedGameBytes) {
    game.error = kOpenedTooLarge;
    return game;
  }
  std::optional<std::string> text = platform::readFile(path, kMaxOpenedGameBytes);
  if (!text) {
    game.error = kOpenedUnreadable;
    return game;
  }
  game.text = std::move(*text);
  return game;
}

std::string handoverBody(const OpenedGame& game, std::size_t maxBodyBytes) {
  nlohmann::ordered_json record = {{"name", game.name}};
  if (!game.error.empty()) {
    record["failure"] = game.error == kOpenedTooLarge ? kFailureSize : kFailureRead;
    return dumpJson(record);
  }
  record["text"] = game.text;
  std::string body = dumpJson(record);
  if (body.size() <= maxBodyBytes) return body;
  return dumpJson({{"name", game.name}, {"failure", kFailureSize}});
}

std::optional<OpenedGame> readHandover(const ApiRequest& request) {
  std::optional<nlohmann::json> body = readJson(request);
  if (!body || !body->is_object()) return std::nullopt;
  OpenedGame game;
  auto name = body->find("name");
  if (name != body->end() && name->is_string()) game.name = name->get<std::string>();
  auto text = body->find("text");
  auto failure = body->find("failure");
  if (text != body->end() && text->is_string()) {
    game.text = text->get<std::string>();
  } else if (failure != body->end() && failure->is_string()) {
    game.error = *failure == kFailureSize ? kOpenedTooLarge : kOpenedUnreadable;
  } else {
    return std::nullopt;
  }
  return game;
}

void OpenedGames::put(OpenedGame game) {
  std::lock_guard<std::mutex> hold(lock_);
  waiting_ = std::move(game);
}

std::optional<OpenedGame> OpenedGames::take() {
  std::lock_guard<std::mutex> hold(lock_);
  std::optional<OpenedGame> game = std::move(waiting_);
  waiting_.reset();
  return game;
}

ApiResult openEndpoint(OpenedGames& games, const ApiRequest& request) {
  // A content past the body cap is a file too large to be a game.
  if (request.bodyTooLarge) {
    games.put({"", "", std::string(kOpenedTooLarge)});
    return ApiResult::ok();
  }
  std::optional<OpenedGame> game = readHandover(request);
  if (!game) return ApiResult::fail(kBadBody);
  games.put(std::move(*game));
  return ApiResult::ok();
}

ApiResult openedEndpoint(OpenedGames& games, const ApiRequest&) {
  std::optional<OpenedGame> game = games.take();
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  if (game) {
    reply["name"] = game->name;
    if (game->error.empty()) {
      reply["text"] = std::move(game->text);
    } else {
      reply["error"] = game->error;
    }
  }
  return ApiResult::json(dumpJson(reply));
}

}  // namespace pelorin
