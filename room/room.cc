#include "room/room.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "base/json_span.h"
#include "base/json_text.h"
#include "platform/random.h"

namespace pelorin {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kCodeDigits = 6;
constexpr std::uint32_t kCodeRange = 1000000;
constexpr std::size_t kSecretBytes = 16;

std::string jsonQuoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* stateName(BuzzState state) {
  switch (state) {
    case BuzzState::kArmed:
      return "armed";
    case BuzzState::kWon:
      return "won";
    case BuzzState::kIdle:
      break;
  }
  return "idle";
}

std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<BuzzState> buzzStateNamed(std::string_view name) {
  if (name == "idle") return BuzzState::kIdle;
  if (name == "armed") return BuzzState::kArmed;
  if (name == "won") return BuzzState::kWon;
  return std::nullopt;
}

std::optional<RoomSecrets> newRoomSecrets() {
  RoomSecrets out;
  // Rejection keeps the six digits uniform: 2^32 is not a multiple of 10^6.
  constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kCodeRange;
  std::uint32_t value = 0;
  do {
    if (!platform::randomBytes(&value, sizeof value)) return std::nullopt;
  } while (value >= kLimit);
  std::string digits = std::to_string(value % kCodeRange);
  out.code = std::string(kCodeDigits - digits.size(), '0') + digits;
  unsigned char bytes[kSecretBytes];
  if (!platform::randomBytes(bytes, sizeof bytes)) return std::nullopt;
  out.secret = lowerHex(bytes, sizeof bytes);
  return out;
}

struct Room::JoinMessage {
  std::string code;
  std::string device;
  bool choosing = false;  // carries a team and a name
  std::optional<int> team;
  std::string name;
};

Room::Room(Setup setup, RoomSink sink, Clock clock)
    : setup_(std::move(setup)),
      sink_(std::move(sink)),
      clock_(std::move(clock)),
      seq_(setup_.firstSeq),
      lastBoard_(clock_()),
      lastPlayer_(lastBoard_) {
  // Until the board sends a view, the teams are the game's own, without
  // colours. A packed game has none to read.
  if (isJsonText(setup_.game)) readTeams(setup_.game);
}

void Room::readTeams(std::string_view record) {
  // Only the two members are parsed: a view or a game may be large.
  if (record.empty() || record.front() != '{') return;
  std::optional<std::string_view> teamsText = memberText(record, "teams");
  if (!teamsText) return;
  nlohmann::json teams = parseJsonText(*teamsText);
  if (!teams.is_array()) return;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& team : teams) {
    if (team.is_string()) {
      list.push_back({{"name", team.get<std::string>()}, {"color", ""}});
    } else if (team.is_object()) {
      list.push_back({{"name", textOf(team, "name")}, {"color", textOf(team, "color")}});
    }
  }
  teams_ = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  teamCount_ = list.size();
  std::optional<std::string_view> titleText = memberText(record, "title");
  nlohmann::json title = titleText ? parseJsonText(*titleText) : nlohmann::json();
  title_ = jsonQuoted(title.is_string() ? title.get<std::string>() : std::string());
}

// ---- connections -------------------------------------------------------

void Room::connect(ConnId id, std::string address) {
  std::lock_guard<std::mutex> hold(lock_);
  conns_.emplace(id, Conn{std::move(address), Role::kNone, "", MessageRate(clock_())});
}

void Room::disconnect(ConnId id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  bool wasPlayer = it->second.role == Role::kPlayer;
  auto player = players_.find(it->second.device);
  conns_.erase(it);
  if (wasPlayer && player != players_.end() && player->second.conn == id) {
    player->second.conn = 0;
    if (open_) playersChanged();
  }
}

Verdict Room::receive(ConnId id, std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = conns_.find(id);
  if (it == conns_.end() || !open_) return Verdict::kDrop;
  Conn& conn = it->second;
  if (!conn.rate.take(clock_())) return Verdict::kDrop;
  std::size_t limit = conn.role == Role::kHost ? kHostMessageLimit : kPhoneMessageLimit;
  if (text.size() > limit || text.empty() || text.front() != '{' || !isJsonText(text)) {
    return Verdict::kDrop;
  }
  // The large messages of a host remote carry a record kept as text; only
  // the type is read from them before the record is taken as a span.
  std::optional<std::string_view> typeText = memberText(text, "t");
  if (!typeText) return Verdict::kDrop;
  nlohmann::json type = parseJsonText(*typeText);
  if (!type.is_string()) return Verdict::kDrop;
  const std::string t = type.get<std::string>();

  if (t == "ping") {
    send({id}, R"({"t":"pong"})");
    return Verdict::kKeep;
  }
  if (t == "progress" || t == "arm" || t == "timer") {
    if (conn.role != Role::kHost) return Verdict::kDrop;
    lastPlayer_ = clock_();
    return hostMessage(t, text);
  }
  nlohmann::json message = parseJsonText(text);
  if (!message.is_object()) return Verdict::kDrop;
  if (t == "join") {
    JoinMessage request;
    auto code = message.find("code");
    auto device = message.find("device");
    if (code == message.end() || !code->is_string() || device == message.end() ||
        !device->is_string() || !isDeviceId(device->get<std::string>())) {
      return Verdict::kDrop;
    }
    request.code = code->get<std::string>();
    request.device = device->get<std::string>();
    auto team = message.find("team");
    auto name = message.find("name");
    if (team != message.end() || name != message.end()) {
      if (name == message.end() || !name->is_string()) return Verdict::kDrop;
      request.choosing = true;
      request.name = name->get<std::string>();
      if (team != message.end() && team->is_number_integer()) {
        long long value = team->get<long long>();
        if (value >= 0 && value < static_cast<long long>(kMaxPlayers)) {
          request.team = static_cast<int>(value);
        }
      }
    }
    lastPlayer_ = clock_();
    return join(id, conn, request);
  }
  if (t == "buzz") {
    if (conn.role != Role::kPlayer) return Verdict::kDrop;
    lastPlayer_ = clock_();
    buzz(id, conn);
    return Verdict::kKeep;
  }
  if (t == "host") {
    const RoomClock::time_point now = clock_();
    lastPlayer_ = now;
    // A remote that is already in needs no second word.
    if (conn.role != Role::kNone) return Verdict::kDrop;
    if (wrongCodes_.waiting(conn.address, now)) return Verdict::kDrop;
    if (!sameSecret(textOf(message, "secret"), secret())) {
      wrongCodes_.wrong(conn.address, now);
      return Verdict::kDrop;
    }
    conn.role = Role::kHost;
    send({id}, R"({"t":"hosted"})");
    send({id}, R"({"t":"host","key":)" + hostKey_ + R"(,"record":)" + hostRecord_ + "}");
    return Verdict::kHosted;
  }
  return Verdict::kDrop;
}

Verdict Room::join(ConnId id, Conn& conn, const JoinMessage& join) {
  const RoomClock::time_point now = clock_();
  if (auto wait = wrongCodes_.waiting(conn.address, now)) {
    send({id}, R"({"t":"refused","why":"wait","wait":)" + std::to_string(wait->count()) + "}");
    return Verdict::kKeep;
  }
  if (!sameSecret(join.code, code())) {
    milliseconds wait = wrongCodes_.wrong(conn.address, now);
    send({id}, R"({"t":"refused","why":"code","wait":)" + std::to_string(wait.count()) + "}");
    return Verdict::kKeep;
  }
  // One connection names one device for its whole life.
  if (conn.role == Role::kHost || (conn.role == Role::kPlayer && conn.device != join.device)) {
    return Verdict::kDrop;
  }
  auto player = players_.find(join.device);
  if (!join.choosing) {
    if (player == players_.end()) {
      send({id}, R"({"t":"teams","teams":)" + teams_ + R"(,"title":)" + title_ + "}");
      return Verdict::kKeep;
    }
  } else {
    std::optional<std::string> name = cleanName(join.name);
    if (!name) {
      send({id}, R"({"t":"refused","why":"name"})");
      return Verdict::kKeep;
    }
    if (!join.team || static_cast<std::size_t>(*join.team) >= teamCount_) {
      send({id}, R"({"t":"refused","why":"team"})");
      return Verdict::kKeep;
    }
    if (player == players_.end()) {
      if (players_.size() >= kMaxPlayers) {
        send({id}, R"({"t":"refused","why":"full"})");
        return Verdict::kKeep;
      }
      player = players_.emplace(join.device, Player{}).first;
      joinOrder_.push_back(join.device);
    }
    player->second.name = std::move(*name);
    player->second.team = *join.team;
  }
  // A device that comes back on a new connection leaves its old one.
  if (player->second.conn != 0 && player->second.conn != id) {
    auto old = conns_.find(player->second.conn);
    if (old != conns_.end()) old->second.role = Role::kNone;
    end({player->second.conn});
  }
  player->second.conn = id;
  conn.role = Role::kPlayer;
  conn.device = join.device;
  send({id}, R"({"t":"joined","player":)" + playerJson(player->second) + "}");
  if (!view_.empty()) send({id}, R"({"t":"view","view":)" + view_ + "}");
  send({id}, buzzersFor(join.device));
  playersChanged();
  return Verdict::kKeep;
}

void Room::buzz(ConnId id, Conn& conn) {
  if (buzzState_ == BuzzState::kIdle) return;
  // A win the board redid has no list here: a press now would pass for
  // the first of a new arming.
  if (buzzState_ == BuzzState::kWon && buzzes_.empty()) return;
  for (const Buzz& b : buzzes_) {
    if (b.device == conn.device) return;
  }
  const RoomClock::time_point now = clock_();
  if (buzzes_.empty()) firstBuzz_ = now;
  long long ms = std::chrono::duration_cast<milliseconds>(now - firstBuzz_).count();
  buzzes_.push_back({conn.device, ms});
  const std::size_t order = buzzes_.size() - 1;
  const Player& player = players_.at(conn.device);
  std::string fields = R"("order":)" + std::to_string(order) + R"(,"ms":)" + std::to_string(ms) +
                       R"(,"player":)" + playerJson(player);
  send({id}, R"({"t":"buzzed","order":)" + std::to_string(order) + "}");
  pushEvent(R"("type":"buzz",)" + fields);
  std::vector<ConnId> hosts = connsWith(Role::kHost);
  if (!hosts.empty()) send(std::move(hosts), R"({"t":"buzz",)" + fields + "}");
  if (order == 0) {
    buzzState_ = BuzzState::kWon;
    for (const auto& [device, p] : players_) {
      if (p.conn != 0) send({p.conn}, buzzersFor(device));
    }
  }
}

Verdict Room::hostMessage(std::string_view type, std::string_view text) {
  if (type == "progress") {
    std::optional<std::string_view> key = memberText(text, "key");
    std::optional<std::string_view> record = memberText(text, "record");
    if (!key || key->empty() || key->front() != '"' || !record || record->empty() ||
        record->front() != '{') {
      return Verdict::kDrop;
    }
    pushEvent(R"("type":"progress","key":)" + std::string(*key) + R"(,"record":)" +
              std::string(*record));
    return Verdict::kKeep;
  }
  nlohmann::json message = parseJsonText(text);
  if (type == "arm") {
    std::string state = textOf(message, "state");
    if (state != "armed" && state != "idle") return Verdict::kDrop;
    pushEvent(R"("type":"arm","state":)" + jsonQuoted(state));
    return Verdict::kKeep;
  }
  auto seconds = message.find("seconds");
  if (seconds == message.end() || !seconds->is_number_integer()) return Verdict::kDrop;
  long long value = seconds->get<long long>();
  if (value < 0 || value > kMaxTimerSeconds) return Verdict::kDrop;
  pushEvent(R"("type":"timer","seconds":)" + std::to_string(value));
  return Verdict::kKeep;
}

bool Room::remoteAllowed(const std::string& address, std::string_view given) {
  std::lock_guard<std::mutex> hold(lock_);
  const RoomClock::time_point now = clock_();
  if (!open_ || wrongCodes_.waiting(address, now)) return false;
  if (sameSecret(given, secret())) return true;
  wrongCodes_.wrong(address, now);
  return false;
}

std::string Room::remoteValue() const {
  std::lock_guard<std::mutex> hold(lock_);
  return R"({"remote":)" + jsonQuoted(secret()) + R"(,"key":)" + hostKey_ + R"(,"record":)" +
         hostRecord_ + "}";
}

// ---- the board ---------------------------------------------------------

void Room::setView(std::string view) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return;
  view_ = std::move(view);
  readTeams(view_);
  std::vector<ConnId> players = connsWith(Role::kPlayer);
  if (!players.empty()) send(std::move(players), R"({"t":"view","view":)" + view_ + "}");
}

void Room::setHost(std::string key, std::string record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return;
  hostKey_ = std::move(key);
  hostRecord_ = std::move(record);
  std::vector<ConnId> hosts = connsWith(Role::kHost);
  if (!hosts.empty()) {
    send(std::move(hosts),
         R"({"t":"host","key":)" + hostKey_ + R"(,"record":)" + hostRecord_ + "}");
  }
}

void Room::setBuzzers(BuzzState state, std::string winner) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return;
  if (state == BuzzState::kArmed) buzzes_.clear();
  buzzState_ = state;
  boardWinner_ = state == BuzzState::kWon ? std::move(winner) : "null";
  for (const auto& [device, player] : players_) {
    if (player.conn != 0) send({player.conn}, buzzersFor(device));
  }
}

RoomEvents Room::events(std::uint64_t after, milliseconds wait) {
  std::unique_lock<std::mutex> hold(lock_);
  eventAdded_.wait_for(hold, wait, [&] { return !open_ || seq_ > after; });
  RoomEvents out;
  out.open = open_;
  out.last = seq_;
  out.list = "[";
  for (const auto& [seq, text] : events_) {
    if (seq <= after) continue;
    if (out.list.size() > 1) out.list += ',';
    out.list += text;
  }
  out.list += ']';
  return out;
}

void Room::heartbeat() {
  std::lock_guard<std::mutex> hold(lock_);
  lastBoard_ = clock_();
}

RoomEnd Room::due() const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return RoomEnd::kNone;
  const RoomClock::time_point now = clock_();
  if (now - lastBoard_ > setup_.heartbeat) return RoomEnd::kBoardGone;
  if (now - lastPlayer_ > kPlayerSilence) return RoomEnd::kSilence;
  return RoomEnd::kNone;
}

void Room::close() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return;
  std::vector<ConnId> all;
  for (const auto& [id, conn] : conns_) all.push_back(id);
  if (!all.empty()) {
    send(all, R"({"t":"closed"})");
    end(all);
  }
  pushEvent(R"("type":"closed")");
  open_ = false;
  eventAdded_.notify_all();
}

bool Room::isOpen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return open_;
}

std::string Room::players() const {
  std::lock_guard<std::mutex> hold(lock_);
  return playerList();
}

// ---- helpers (the lock is held) ----------------------------------------

void Room::send(std::vector<ConnId> to, std::string text) {
  sink_(RoomSend{std::move(to), std::make_shared<const std::string>(std::move(text))});
}

void Room::end(std::vector<ConnId> to) { sink_(RoomSend{std::move(to), nullptr}); }

void Room::pushEvent(std::string body) {
  ++seq_;
  events_.emplace_back(seq_, R"({"seq":)" + std::to_string(seq_) + "," + body + "}");
  eventBytes_ += events_.back().second.size();
  while (events_.size() > kMaxEvents || (events_.size() > 1 && eventBytes_ > kMaxEventBytes)) {
    eventBytes_ -= events_.front().second.size();
    events_.pop_front();
  }
  eventAdded_.notify_all();
}

void Room::playersChanged() { pushEvent(R"("type":"players","players":)" + playerList()); }

std::string Room::playerList() const {
  std::string list = "[";
  for (const std::string& device : joinOrder_) {
    const Player& player = players_.at(device);
    if (list.size() > 1) list += ',';
    list += playerJson(player);
    list.insert(list.size() - 1, player.conn != 0 ? R"(,"online":true)" : R"(,"online":false)");
  }
  return list + "]";
}

std::string Room::buzzersFor(const std::string& device) const {
  std::string winner = "null";
  std::string you = "null";
  if (buzzState_ != BuzzState::kIdle && !buzzes_.empty()) {
    winner = playerJson(players_.at(buzzes_.front().device));
    for (std::size_t i = 0; i < buzzes_.size(); ++i) {
      if (buzzes_[i].device == device) you = std::to_string(i);
    }
  } else if (buzzState_ == BuzzState::kWon) {
    winner = boardWinner_;
  }
  return R"({"t":"buzzers","state":")" + std::string(stateName(buzzState_)) + R"(","winner":)" +
         winner + R"(,"you":)" + you + "}";
}

std::string Room::playerJson(const Player& player) const {
  return R"({"name":)" + jsonQuoted(player.name) + R"(,"team":)" + std::to_string(player.team) +
         "}";
}

std::vector<ConnId> Room::connsWith(Role role) const {
  std::vector<ConnId> out;
  for (const auto& [id, conn] : conns_) {
    if (conn.role == role) out.push_back(id);
  }
  return out;
}

}  // namespace pelorin
