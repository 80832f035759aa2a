#include "room/room.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::string kCode = "483920";
const std::string kSecret(32, 'c');
const char* const kGame = R"({"title":"חנוכה","teams":["א","ב"],"rounds":[]})";

// A room whose clock the test moves and whose sends are kept, by connection.
struct Fixture {
  RoomClock::time_point now{std::chrono::hours(3)};
  std::vector<RoomSend> sent;
  Room room{Room::Setup{{kCode, kSecret}, "job1", kGame, 100},
            [this](RoomSend send) { sent.push_back(std::move(send)); }, [this] { return now; }};

  // Everything sent to `id` so far, parsed; an end reads as "end".
  std::vector<json> to(ConnId id) const {
    std::vector<json> out;
    for (const RoomSend& send : sent) {
      for (ConnId target : send.to) {
        if (target == id) out.push_back(send.text ? json::parse(*send.text) : json("end"));
      }
    }
    return out;
  }
  json last(ConnId id) const {
    auto all = to(id);
    return all.empty() ? json() : all.back();
  }
  Verdict say(ConnId id, const json& message) { return room.receive(id, message.dump()); }
  // A phone on connection `id` that joins as device `device` in `team`.
  void player(ConnId id, const std::string& name, int team = 0) {
    room.connect(id, "10.0.0." + std::to_string(id));
    say(id,
        {{"t", "join"}, {"code", kCode}, {"device", device(id)}, {"team", team}, {"name", name}});
  }
  static std::string device(ConnId id) {
    return "device-" + std::to_string(id) + "-0123456789abcdef";
  }
  std::vector<json> events(std::uint64_t after = 0) {
    return json::parse(room.events(after).list).get<std::vector<json>>();
  }
};

TEST(Room, NewSecretsAreSixDigitsAnd128Bits) {
  std::set<std::string> secrets;
  for (int i = 0; i < 20; ++i) {
    auto made = newRoomSecrets();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->code.size(), 6u);
    EXPECT_EQ(made->code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(made->secret.size(), 32u);
    EXPECT_EQ(made->secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    secrets.insert(made->secret);
  }
  EXPECT_EQ(secrets.size(), 20u);
}

TEST(Room, JoiningAsksForATeamOnceAndRejoinsWithoutAsking) {
  Fixture f;
  f.room.connect(1, "10.0.0.1");
  EXPECT_EQ(f.say(1, {{"t", "join"}, {"code", kCode}, {"device", Fixture::device(1)}}),
            Verdict::kKeep);
  EXPECT_EQ(f.last(1), json::parse(R"({"t":"teams","teams":[{"name":"א","color":""},
      {"name":"ב","color":""}],"title":"חנוכה"})"));
  // The board's view brings the teams as it draws them.
  f.room.setView(R"({"title":"ערב חנוכה","teams":[{"name":"כחולים","color":"#00f","score":5}]})");
  f.say(1, {{"t", "join"}, {"code", kCode}, {"device", Fixture::device(1)}});
  EXPECT_EQ(f.last(1)["teams"], json::parse(R"([{"name":"כחולים","color":"#00f"}])"));
  f.say(1, {{"t", "join"},
            {"code", kCode},
            {"device", Fixture::device(1)},
            {"team", 1},
            {"name", "דנה"}});
  EXPECT_EQ(f.last(1), json::parse(R"({"t":"refused","why":"team"})"));
  f.say(1, {{"t", "join"},
            {"code", kCode},
            {"device", Fixture::device(1)},
            {"team", 0},
            {"name", "דנה"}});
  auto got = f.to(1);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[got.size() - 3], json::parse(R"({"t":"joined","player":{"name":"דנה","team":0}})"));
  EXPECT_EQ(got[got.size() - 2]["t"], "view");
  EXPECT_EQ(got.back(), json::parse(R"({"t":"buzzers","state":"idle","winner":null,"you":null})"));

  // The same device on a new connection: the old one ends, the player stays.
  f.room.connect(2, "10.0.0.1");
  f.say(2, {{"t", "join"}, {"code", kCode}, {"device", Fixture::device(1)}});
  EXPECT_EQ(f.to(2).front(), json::parse(R"({"t":"joined","player":{"name":"דנה","team":0}})"));
  EXPECT_EQ(f.last(1), "end");
  f.room.disconnect(1);  // the old connection going changes nothing
  EXPECT_EQ(f.room.players(), R"([{"name":"דנה","team":0,"online":true}])");
  f.room.disconnect(2);
  EXPECT_EQ(f.room.players(), R"([{"name":"דנה","team":0,"online":false}])");
  auto players = f.events();
  ASSERT_FALSE(players.empty());
  EXPECT_EQ(players.back()["players"][0]["online"], false);
  EXPECT_GT(players.front()["seq"].get<std::uint64_t>(), 100u) << "numbered after firstSeq";
}

TEST(Room, ARoomIsFullAtAHundredPlayersYetTheyMayChangeTeams) {
  Fixture f;
  for (ConnId id = 1; id <= Room::kMaxPlayers; ++id) f.player(id, "p" + std::to_string(id));
  EXPECT_EQ(f.last(100)["t"], "buzzers");
  f.player(101, "late");
  EXPECT_EQ(f.last(101), json::parse(R"({"t":"refused","why":"full"})"));
  f.say(7, {{"t", "join"},
            {"code", kCode},
            {"device", Fixture::device(7)},
            {"team", 1},
            {"name", "שבע"}});
  EXPECT_EQ(f.to(7)[f.to(7).size() - 2], json::parse(R"({"t":"joined","player":{"name":"שבע",
      "team":1}})"));
}

TEST(Room, TheFirstBuzzAfterArmingWinsAndTheRestAreListedOnceWithTheirDelay) {
  Fixture f;
  f.room.setView(R"({"teams":[{"name":"א","color":"red"},{"name":"ב","color":"blue"}]})");
  for (ConnId id = 1; id <= 4; ++id) f.player(id, "p" + std::to_string(id), id % 2);
  std::uint64_t before = f.room.events(0).last;

  f.say(3, {{"t", "buzz"}});  // disarmed: nothing
  EXPECT_EQ(f.last(3)["t"], "buzzers");
  f.room.setBuzzers(BuzzState::kArmed);
  EXPECT_EQ(f.last(1), json::parse(R"({"t":"buzzers","state":"armed","winner":null,"you":null})"));
  f.say(3, {{"t", "buzz"}});
  f.now += milliseconds(15);
  f.say(1, {{"t", "buzz"}});
  f.say(3, {{"t", "buzz"}});  // once per arming
  f.now += milliseconds(25);
  f.say(4, {{"t", "buzz"}});

  std::vector<json> buzzes;
  for (const json& e : f.events(before)) {
    if (e["type"] == "buzz") buzzes.push_back(e);
  }
  ASSERT_EQ(buzzes.size(), 3u);
  const std::pair<int, long long> expected[] = {{0, 0}, {1, 15}, {2, 40}};
  const char* names[] = {"p3", "p1", "p4"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(buzzes[i]["order"], expected[i].first);
    EXPECT_EQ(buzzes[i]["ms"], expected[i].second);
    EXPECT_EQ(buzzes[i]["player"]["name"], names[i]);
  }
  EXPECT_EQ(f.to(1)[f.to(1).size() - 2],
            json::parse(R"({"t":"buzzers","state":"won","winner":{"name":"p3","team":1},
                "you":null})"));
  EXPECT_EQ(f.last(1), json::parse(R"({"t":"buzzed","order":1})"));
  EXPECT_EQ(f.last(2)["winner"]["name"], "p3");

  // A redo keeps the list; disarming stops it; arming again clears it.
  f.room.setBuzzers(BuzzState::kWon);
  EXPECT_EQ(f.last(4), json::parse(R"({"t":"buzzers","state":"won","winner":{"name":"p3",
      "team":1},"you":2})"));
  f.room.setBuzzers(BuzzState::kIdle);
  std::uint64_t idle = f.room.events(0).last;
  // A win redone after its arming was taken back: the board names the
  // winner, and a press counts for nothing until the next arming.
  f.room.setBuzzers(BuzzState::kArmed);
  f.room.setBuzzers(BuzzState::kWon, R"({"name":"p3","team":1})");
  EXPECT_EQ(f.last(2), json::parse(R"({"t":"buzzers","state":"won","winner":{"name":"p3",
      "team":1},"you":null})"));
  f.say(2, {{"t", "buzz"}});
  EXPECT_TRUE(f.events(idle).empty());
  EXPECT_EQ(f.last(2)["t"], "buzzers");
  f.room.setBuzzers(BuzzState::kIdle);
  f.say(2, {{"t", "buzz"}});
  EXPECT_TRUE(f.events(idle).empty());
  f.room.setBuzzers(BuzzState::kArmed);
  f.say(2, {{"t", "buzz"}});
  EXPECT_EQ(f.to(2)[f.to(2).size() - 2], json::parse(R"({"t":"buzzed","order":0})"));
  EXPECT_EQ(f.last(2)["you"], 0);
}

TEST(Room, MalformedMessagesDropTheirConnection) {
  Fixture f;
  f.player(1, "דנה");
  f.room.connect(2, "10.0.0.2");
  const std::string cases[] = {
      "",
      "hello",
      "[1]",
      "{}",
      R"({"t":1})",
      R"({"t":"nope"})",
      R"({"t":"join","code":"483920"})",
      R"({"t":"join","code":483920,"device":"device-2-0123456789abcdef"})",
      R"({"t":"join","code":"483920","device":"short"})",
      R"({"t":"join","code":"483920","device":"device-2-0123456789abcdef","team":0})",
      R"({"t":"buzz"})",  // before joining
      R"({"t":"progress","key":"k","record":{}})",
      R"({"t":"arm","state":"armed"})",
      R"({"t":"ping",)",
      "{\"t\":\"ping\",\"x\":\"" + std::string(Room::kPhoneMessageLimit, 'x') + "\"}",
      std::string(100, '[') + std::string(100, ']')};
  for (const std::string& text : cases) {
    f.room.connect(2, "10.0.0.2");
    EXPECT_EQ(f.room.receive(2, text), Verdict::kDrop) << text.substr(0, 80);
    f.room.disconnect(2);
  }
  // A joined phone is held to the same rules, and to its rate.
  EXPECT_EQ(f.room.receive(1, R"({"t":"ping"})"), Verdict::kKeep);
  EXPECT_EQ(f.last(1), json::parse(R"({"t":"pong"})"));
  int kept = 0;
  while (f.room.receive(1, R"({"t":"ping"})") == Verdict::kKeep) ++kept;
  EXPECT_LT(kept, 20);
}

TEST(Room, TheHostRemoteNeedsTheSecretAndItsMessagesBecomeEvents) {
  Fixture f;
  f.room.setHost(R"("game-1")", R"({"step": 3,  "a":[1]})");
  f.room.connect(1, "10.0.0.1");
  EXPECT_EQ(f.say(1, {{"t", "host"}, {"secret", std::string(32, 'd')}}), Verdict::kDrop);
  f.room.connect(2, "10.0.0.1");
  EXPECT_EQ(f.say(2, {{"t", "host"}, {"secret", kSecret}}), Verdict::kDrop)
      << "the address waits after a wrong secret";
  f.now += WrongCodes::kFirstWait;
  f.room.connect(3, "10.0.0.1");
  EXPECT_EQ(f.say(3, {{"t", "host"}, {"secret", kSecret}}), Verdict::kHosted);
  ASSERT_EQ(f.to(3).size(), 2u);
  EXPECT_EQ(f.to(3)[0], json::parse(R"({"t":"hosted"})"));
  // The record goes on as the board wrote it, byte for byte.
  EXPECT_EQ(*f.sent.back().text, R"({"t":"host","key":"game-1","record":{"step": 3,  "a":[1]}})");
  f.room.setHost(R"("game-1")", R"({"step":4})");
  EXPECT_EQ(f.last(3)["record"]["step"], 4);

  std::uint64_t before = f.room.events(0).last;
  std::string large = R"({"t":"progress","key":"game-1","record":{"notes":")" +
                      std::string(Room::kPhoneMessageLimit * 4, 'n') + R"("}})";
  EXPECT_EQ(f.room.receive(3, large), Verdict::kKeep);
  EXPECT_EQ(f.say(3, {{"t", "arm"}, {"state", "armed"}}), Verdict::kKeep);
  EXPECT_EQ(f.say(3, {{"t", "timer"}, {"seconds", 30}}), Verdict::kKeep);
  EXPECT_EQ(f.say(3, {{"t", "timer"}, {"seconds", -1}}), Verdict::kDrop);
  auto events = f.events(before);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["record"]["notes"].get<std::string>().size(), Room::kPhoneMessageLimit * 4);
  EXPECT_EQ(events[1], json::parse(R"({"seq":)" + std::to_string(before + 2) +
                                   R"(,"type":"arm","state":"armed"})"));
  EXPECT_EQ(events[2]["seconds"], 30);
  EXPECT_EQ(f.room.remoteValue(),
            R"({"remote":")" + kSecret + R"(","key":"game-1","record":{"step":4}})");
}

TEST(Room, WrongCodesAreAnsweredWithTheGrowingWait) {
  Fixture f;
  f.room.connect(1, "10.0.0.9");
  auto join = [&](const std::string& code) {
    f.say(1, {{"t", "join"}, {"code", code}, {"device", Fixture::device(1)}});
    return f.last(1);
  };
  EXPECT_EQ(join("000000"), json::parse(R"({"t":"refused","why":"code","wait":1000})"));
  f.now += milliseconds(400);
  EXPECT_EQ(join(kCode), json::parse(R"({"t":"refused","why":"wait","wait":600})"));
  f.now += milliseconds(600);
  EXPECT_EQ(join("111111"), json::parse(R"({"t":"refused","why":"code","wait":2000})"));
  f.now += milliseconds(2000);
  EXPECT_EQ(join(kCode)["t"], "teams");
  EXPECT_FALSE(f.room.remoteAllowed("10.0.0.9", kSecret.substr(1)));
  EXPECT_FALSE(f.room.remoteAllowed("10.0.0.9", kSecret));
  f.now += milliseconds(4000);
  EXPECT_TRUE(f.room.remoteAllowed("10.0.0.9", kSecret));
}

TEST(Room, ClosesWhenTheBoardIsGoneOrThePlayersAreSilent) {
  Fixture f;
  f.player(1, "דנה");
  f.now += Room::kBoardHeartbeat;
  EXPECT_EQ(f.room.due(), RoomEnd::kNone);
  f.now += milliseconds(1);
  EXPECT_EQ(f.room.due(), RoomEnd::kBoardGone);
  // The board keeps calling, a phone only pings: the players are silent.
  for (int minute = 0; minute < 30; ++minute) {
    f.room.heartbeat();
    f.say(1, {{"t", "ping"}});
    EXPECT_EQ(f.room.due(), RoomEnd::kNone) << minute;
    f.now += std::chrono::minutes(1);
  }
  f.room.heartbeat();
  EXPECT_EQ(f.room.due(), RoomEnd::kSilence);
  f.say(1, {{"t", "buzz"}});
  EXPECT_EQ(f.room.due(), RoomEnd::kNone) << "a buzz is a player's message";
}

TEST(Room, CloseTellsEveryoneAndWakesTheBoardsWait) {
  Fixture f;
  f.player(1, "דנה");
  std::uint64_t last = f.room.events(0).last;
  RoomEvents waited;
  std::thread board([&] { waited = f.room.events(last, std::chrono::seconds(30)); });
  // The wait ends on the close, not on its time.
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(milliseconds(50));
  f.room.close();
  board.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(waited.open);
  EXPECT_EQ(json::parse(waited.list),
            json::parse(R"([{"seq":)" + std::to_string(last + 1) + R"(,"type":"closed"}])"));
  auto to = f.to(1);
  ASSERT_GE(to.size(), 2u);
  EXPECT_EQ(to[to.size() - 2], json::parse(R"({"t":"closed"})"));
  EXPECT_EQ(to.back(), "end");
  // A closed room sends nothing more.
  std::size_t sends = f.sent.size();
  f.room.setView("{}");
  f.room.setBuzzers(BuzzState::kArmed);
  EXPECT_EQ(f.room.receive(1, R"({"t":"ping"})"), Verdict::kDrop);
  EXPECT_EQ(f.sent.size(), sends);
}

TEST(Room, TheBoardGetsTheLatestEventsOnly) {
  Fixture f;
  f.room.connect(1, "10.0.0.1");
  f.say(1, {{"t", "host"}, {"secret", kSecret}});
  for (int i = 0; i < 700; ++i) {
    f.now += milliseconds(60);  // within the rate
    f.say(1, {{"t", "timer"}, {"seconds", i % 60}});
  }
  RoomEvents all = f.room.events(0);
  auto list = json::parse(all.list);
  ASSERT_EQ(list.size(), Room::kMaxEvents);
  EXPECT_EQ(list.back()["seq"], all.last);
  EXPECT_EQ(list.front()["seq"], all.last - Room::kMaxEvents + 1);
  EXPECT_EQ(json::parse(f.room.events(all.last - 2).list).size(), 2u);
}

TEST(Room, LargeRecordsOfTheRemoteKeepTheEventsWithinTheirBytes) {
  Fixture f;
  f.room.connect(1, "10.0.0.1");
  f.say(1, {{"t", "host"}, {"secret", kSecret}});
  const std::string big(Room::kHostMessageLimit - 1024, 'x');
  for (int i = 0; i < 12; ++i) {
    f.now += milliseconds(60);
    f.say(1, {{"t", "progress"}, {"key", "k"}, {"record", {{"pad", big}, {"i", i}}}});
  }
  RoomEvents all = f.room.events(0);
  ASSERT_LE(all.list.size(), Room::kMaxEventBytes + 64 * 1024);
  auto list = json::parse(all.list);
  ASSERT_GE(list.size(), 1u);
  EXPECT_LT(list.size(), 12u);
  EXPECT_EQ(list.back()["record"]["i"], 11);
}

}  // namespace
}  // namespace pelorin
