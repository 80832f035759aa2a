#include "service/room_endpoints.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/json_span.h"
#include "base/json_text.h"
#include "platform/interfaces.h"
#include "platform/process.h"
#include "room/addresses.h"
#include "room/guards.h"
#include "room/room.h"
#include "room/room_server.h"
#include "service/assets.h"
#include "service/errors.h"
#include "service/json_body.h"

namespace pelorin {

namespace {

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The room's addresses: the test setting PELORIN_ROOM_ADDRESS (one address,
// such as 127.0.0.2) in place of the machine's local-network ones.
std::vector<std::string> listenAddresses() {
  std::string given = envText("PELORIN_ROOM_ADDRESS");
  if (!given.empty()) return {given};
  return roomAddresses(platform::netInterfaces());
}

// The test setting PELORIN_ROOM_PORT, or 0 for one the system chooses.
std::uint16_t listenPort() {
  std::string given = envText("PELORIN_ROOM_PORT");
  char* end = nullptr;
  unsigned long port = given.empty() ? 0 : std::strtoul(given.c_str(), &end, 10);
  return end && *end == '\0' && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The optional "job" member of a room request: a window whose room was
// replaced by another window's names its own and is told it is closed.
std::optional<std::string> requestJob(std::string_view body) {
  if (body.empty() || body.front() != '{') return std::nullopt;
  std::optional<std::string_view> job = memberText(body, "job");
  if (!job) return std::string();
  nlohmann::json value = parseJsonText(*job);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

ApiResult closedReply(std::uint64_t last) {
  return ApiResult::json(R"({"ok":true,"open":false,"events":[],"last":)" + std::to_string(last) +
                         "}");
}

}  // namespace

RoomHost::RoomHost(JobTable& jobs, PageValues values, std::function<void(int)> setBusy)
    : jobs_(jobs), values_(std::move(values)), setBusy_(std::move(setBusy)) {
  // Nothing the room serves carries the page token.
  values_.token.clear();
}

RoomHost::~RoomHost() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    closeLocked();
  }
  stopWatch_.notify_all();
  if (watch_.joinable()) watch_.join();
}

void RoomHost::addEndpoints(std::map<std::string, Endpoint, std::less<>>& table) {
  table["/api/room/open"] = [this](const ApiRequest& r) { return open(r); };
  table["/api/room/close"] = [this](const ApiRequest& r) { return closeRequest(r); };
  table["/api/room/state"] = [this](const ApiRequest& r) { return state(r); };
  table["/api/room/buzzers"] = [this](const ApiRequest& r) { return buzzers(r); };
  table["/api/room/events"] = [this](const ApiRequest& r) { return events(r); };
}

void RoomHost::close() {
  std::lock_guard<std::mutex> hold(lock_);
  closeLocked();
}

ApiResult RoomHost::closeRequest(const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  std::optional<std::string> job = body ? requestJob(*body) : std::nullopt;
  if (!job) return ApiResult::fail(kBadBody);
  std::lock_guard<std::mutex> hold(lock_);
  // A window whose room another window replaced does not close that one.
  if (room_ && (job->empty() || *job == room_->job())) closeLocked();
  return ApiResult::ok();
}

void RoomHost::closeLocked() {
  if (!room_) return;
  room_->close();
  server_->stop();
  server_.reset();
  lastSeq_ = room_->events(lastSeq_).last;
  room_.reset();
  if (setBusy_) setBusy_(-1);
  platform::releaseFreeMemory();
}

ApiResult RoomHost::open(const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::optional<std::string> job = requestJob(*body);
  if (!job || job->empty()) return ApiResult::fail(kBadBody);
  std::lock_guard<std::mutex> hold(lock_);
  // A reload of the window that has the room gets the same room.
  if (room_ && room_->job() == *job) return ApiResult::json(openReply());
  std::optional<pelorin::job> found = jobs_.getJob(*job);
  if (!found) return ApiResult::fail(kJobGone);
  closeLocked();

  std::vector<std::string> addresses = listenAddresses();
  if (addresses.empty()) return ApiResult::fail(kNoLocalNetwork);
  std::optional<RoomSecrets> secrets = newRoomSecrets();
  if (!secrets) return ApiResult::fail(kFailed);

  RoomServerSetup setup;
  setup.addresses = std::move(addresses);
  setup.port = listenPort();
  setup.phonePage = std::make_shared<const std::string>(
      fillPage(asset("room/phone.html"), values_, std::nullopt, std::nullopt));
  // Built when asked for, with the host's latest record.
  setup.remotePage = [values = &values_](const Room& room) {
    return fillPage(gameTemplate(), *values, room.game(), std::nullopt, room.remoteValue());
  };
  std::string error;
  std::unique_ptr<RoomServer> server = RoomServer::listen(std::move(setup), &error);
  if (!server) return ApiResult::fail(kNoLocalNetwork);

  Room::Setup roomSetup{std::move(*secrets), *job, std::move(found->Data), lastSeq_};
  room_ = std::make_shared<Room>(std::move(roomSetup), server->sink());
  server_ = std::move(server);
  server_->serve(*room_);
  if (setBusy_) setBusy_(+1);
  if (!watch_.joinable()) watch_ = std::thread([this] { watch(); });
  return ApiResult::json(openReply());
}

std::string RoomHost::openReply() {
  std::vector<std::string> hosts = server_->hosts();
  const std::string base = "http://" + hosts.front() + "/";
  nlohmann::ordered_json reply = {{"ok", true},
                                  {"code", room_->code()},
                                  {"host", room_->secret()},
                                  {"join", base + "?c=" + room_->code()},
                                  {"short", base},
                                  {"remote", base + "h/" + room_->secret()}};
  // The players are a JSON text already.
  std::string text = jsonText(reply);
  text.pop_back();
  return text + R"(,"players":)" + room_->players() + "}";
}

std::shared_ptr<Room> RoomHost::roomFor(const std::string& job) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!room_ || (!job.empty() && job != room_->job())) return nullptr;
  return room_;
}

ApiResult RoomHost::state(const ApiRequest& request) {
  if (request.body.size() > kStateBodyLimit) return ApiResult::fail(kBadBody);
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body || body->front() != '{') return ApiResult::fail(kBadBody);
  std::optional<std::string> job = requestJob(*body);
  if (!job) return ApiResult::fail(kBadBody);
  std::optional<std::string_view> view = memberText(*body, "view");
  if (view && view->front() != '{' && *view != "null") return ApiResult::fail(kBadBody);
  std::optional<std::string_view> host = memberText(*body, "host");
  std::optional<std::string_view> key, record;
  if (host && *host != "null") {
    if (host->front() != '{') return ApiResult::fail(kBadBody);
    key = memberText(*host, "key");
    record = memberText(*host, "record");
    if (!key || key->front() != '"' || !record) return ApiResult::fail(kBadBody);
  }
  std::shared_ptr<Room> room = roomFor(*job);
  if (!room) return ApiResult::json(R"({"ok":true,"open":false})");
  room->heartbeat();
  if (view && *view != "null") room->setView(std::string(*view));
  if (key) room->setHost(std::string(*key), std::string(*record));
  return ApiResult::ok();
}

namespace {

// The board's first press sent with a "won": {"name":..,"team":..} made
// anew from a name cleaned as a player's and a team number, or "null".
std::string winnerOf(const nlohmann::json& body) {
  auto winner = body.find("winner");
  if (winner == body.end() || !winner->is_object()) return "null";
  auto name = winner->find("name");
  auto team = winner->find("team");
  if (name == winner->end() || !name->is_string() || team == winner->end() ||
      !team->is_number_integer()) {
    return "null";
  }
  std::optional<std::string> clean = cleanName(name->get<std::string>());
  long long number = team->get<long long>();
  if (!clean || number < 0 || number >= static_cast<long long>(Room::kMaxPlayers)) return "null";
  return nlohmann::json{{"name", *clean}, {"team", number}}.dump();
}

}  // namespace

ApiResult RoomHost::buzzers(const ApiRequest& request) {
  std::optional<nlohmann::json> body = readJson(request);
  if (!body || !body->is_object()) return ApiResult::fail(kBadBody);
  std::optional<std::string> job = textMember(*body, "job");
  std::optional<std::string> name = textMember(*body, "state");
  if (!job || !name) return ApiResult::fail(kBadBody);
  std::optional<BuzzState> state = buzzStateNamed(*name);
  if (!state) return ApiResult::fail(kBadBody);
  std::shared_ptr<Room> room = roomFor(*job);
  if (!room) return ApiResult::json(R"({"ok":true,"open":false})");
  room->heartbeat();
  room->setBuzzers(*state, winnerOf(*body));
  return ApiResult::ok();
}

ApiResult RoomHost::events(const ApiRequest& request) {
  std::optional<nlohmann::json> body = readJson(request);
  if (!body || !body->is_object()) return ApiResult::fail(kBadBody);
  std::optional<std::string> job = textMember(*body, "job");
  if (!job) return ApiResult::fail(kBadBody);
  std::uint64_t after = 0;
  auto given = body->find("after");
  if (given != body->end()) {
    if (!given->is_number_unsigned()) return ApiResult::fail(kBadBody);
    after = given->get<std::uint64_t>();
  }
  std::shared_ptr<Room> room = roomFor(*job);
  if (!room) {
    std::lock_guard<std::mutex> hold(lock_);
    return closedReply(lastSeq_);
  }
  room->heartbeat();
  bool wait;
  {
    std::lock_guard<std::mutex> hold(waitLock_);
    wait = waiting_ < kMaxWaitingPolls;
    if (wait) ++waiting_;
  }
  RoomEvents found = room->events(after, wait ? kLongestPoll : std::chrono::milliseconds(0));
  if (wait) {
    std::lock_guard<std::mutex> hold(waitLock_);
    --waiting_;
  }
  room->heartbeat();
  return ApiResult::json(std::string(R"({"ok":true,"open":)") + (found.open ? "true" : "false") +
                         R"(,"events":)" + found.list + R"(,"last":)" + std::to_string(found.last) +
                         "}");
}

void RoomHost::watch() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    stopWatch_.wait_for(hold, kWatchEvery, [this] { return stopping_; });
    if (!stopping_ && room_ && room_->due() != RoomEnd::kNone) closeLocked();
  }
}

}  // namespace pelorin
