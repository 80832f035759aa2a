#pragma once
// A room for phones: its code and host secret, its players, the buzzers and
// what the board and the host remote exchange through it. No sockets: the
// listener hands each message in and sends on what the room gives its sink,
// so the whole of it runs under tests with a clock of their own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "room/guards.h"

namespace pelorin {

// A connection of the room's listener, named by the listener.
using ConnId = std::uint64_t;

// Text for connections, or, without text, the end of those connections once
// everything sent to them before has gone.
struct RoomSend {
  std::vector<ConnId> to;
  std::shared_ptr<const std::string> text;
};
// Called under the room's lock, in the order the room decides things.
// REQUIRES: does not block and does not call back into the room.
using RoomSink = std::function<void(RoomSend)>;

enum class BuzzState { kIdle, kArmed, kWon };
std::optional<BuzzState> buzzStateNamed(std::string_view name);

// What the listener does with a connection after one of its messages.
enum class Verdict {
  kKeep,
  kDrop,    // malformed or too fast: close it at once
  kHosted,  // it is the host remote now: it may send up to kHostMessageLimit
};

enum class RoomEnd { kNone, kBoardGone, kSilence };

struct RoomSecrets {
  std::string code;    // 6 decimal digits
  std::string secret;  // 32 lower-case hex digits (128 bits)
};
// None when the system has no random source.
std::optional<RoomSecrets> newRoomSecrets();

struct RoomEvents {
  bool open = true;
  std::string list;  // a JSON array of the events, oldest first
  std::uint64_t last = 0;
};

class Room {
 public:
  using Clock = std::function<RoomClock::time_point()>;

  static constexpr std::size_t kMaxPlayers = 100;
  static constexpr std::size_t kMaxEvents = 500;
  // The bytes the kept events may hold together: a remote's records are up
  // to kHostMessageLimit each. The newest event always stays.
  static constexpr std::size_t kMaxEventBytes = 8u << 20;
  static constexpr std::size_t kPhoneMessageLimit = 4 * 1024;
  static constexpr std::size_t kHostMessageLimit = 1u << 20;
  static constexpr std::chrono::milliseconds kBoardHeartbeat{45 * 1000};
  static constexpr std::chrono::minutes kPlayerSilence{30};
  static constexpr int kMaxTimerSeconds = 60 * 60;

  struct Setup {
    RoomSecrets secrets;
    std::string job;
    std::string game;            // the job's game, a JSON text
    std::uint64_t firstSeq = 0;  // the room's events are numbered after it
    std::chrono::milliseconds heartbeat = kBoardHeartbeat;
  };

  Room(Setup setup, RoomSink sink, Clock clock = RoomClock::now);
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  const std::string& code() const { return setup_.secrets.code; }
  const std::string& secret() const { return setup_.secrets.secret; }
  const std::string& job() const { return setup_.job; }
  const std::string& game() const { return setup_.game; }

  // ---- the listener's side -------------------------------------------
  void connect(ConnId id, std::string address);
  void disconnect(ConnId id);
  // One text message of a connection. REQUIRES: connect(id) came first.
  Verdict receive(ConnId id, std::string_view text);
  // The remote page's address: true for the right secret; a wrong one counts
  // as a wrong code of `address`, and while `address` waits nothing is
  // checked.
  bool remoteAllowed(const std::string& address, std::string_view secret);
  // The remote page's room value: {"remote":..,"key":..,"record":..}.
  std::string remoteValue() const;

  // ---- the board's side ------------------------------------------------
  // REQUIRES: `view` is the text of a JSON object (kept and sent as it is;
  // its teams and title are what joining phones are offered).
  void setView(std::string view);
  // REQUIRES: `key` is the text of a JSON string and `record` of a JSON
  // value, both kept and sent as they are.
  void setHost(std::string key, std::string record);
  // `winner` ({"name":..,"team":..} text) is the board's first press for a
  // "won" that the room has no list for (a win redone after it was undone):
  // the phones are shown it, and no press counts until the next arming.
  void setBuzzers(BuzzState state, std::string winner = "null");
  // The events after `after`; waits up to `wait` for one when there is none
  // yet, and less when the room closes.
  RoomEvents events(std::uint64_t after, std::chrono::milliseconds wait = {});
  void heartbeat();
  // Why the room should close by itself now, if it should.
  RoomEnd due() const;
  // Every connection gets {"t":"closed"} and then ends; the board gets a
  // "closed" event; waiting event requests return.
  void close();
  bool isOpen() const;
  // [{"name":..,"team":..,"online":..}, ...] in the order they first joined.
  std::string players() const;

 private:
  enum class Role { kNone, kPlayer, kHost };
  struct Conn {
    std::string address;
    Role role = Role::kNone;
    std::string device;
    MessageRate rate;
  };
  struct Player {
    std::string name;
    int team = 0;
    ConnId conn = 0;  // 0: offline
  };
  struct Buzz {
    std::string device;
    long long ms;
  };

  struct JoinMessage;
  Verdict join(ConnId id, Conn& conn, const JoinMessage& message);
  void buzz(ConnId id, Conn& conn);
  Verdict hostMessage(std::string_view type, std::string_view text);

  void send(std::vector<ConnId> to, std::string text);
  void end(std::vector<ConnId> to);
  void pushEvent(std::string body);  // the members after "seq"
  void playersChanged();
  std::string playerList() const;
  std::string buzzersFor(const std::string& device) const;
  std::string playerJson(const Player& player) const;
  std::vector<ConnId> connsWith(Role role) const;
  void readTeams(std::string_view record);

  const Setup setup_;
  const RoomSink sink_;
  const Clock clock_;
  mutable std::mutex lock_;
  std::condition_variable eventAdded_;
  bool open_ = true;
  std::map<ConnId, Conn> conns_;
  std::map<std::string, Player> players_;
  std::vector<std::string> joinOrder_;
  WrongCodes wrongCodes_;
  std::string view_;
  std::string teams_ = "[]";
  std::size_t teamCount_ = 0;
  std::string title_ = "\"\"";
  std::string hostKey_ = "null";
  std::string hostRecord_ = "null";
  BuzzState buzzState_ = BuzzState::kIdle;
  std::vector<Buzz> buzzes_;
  std::string boardWinner_ = "null";
  RoomClock::time_point firstBuzz_;
  std::deque<std::pair<std::uint64_t, std::string>> events_;
  std::size_t eventBytes_ = 0;
  std::uint64_t seq_;
  RoomClock::time_point lastBoard_;
  RoomClock::time_point lastPlayer_;
};

}  // namespace pelorin
