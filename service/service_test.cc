#include "service/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "testing/files.h"
#include "testing/http_client.h"
#include "testing/poll.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawReply;

const std::string kToken(48, 'a');
const std::string kBad = R"({"error":"המידע שנשלח לא תקין"})"
                         "\n";

using testing::readFile;
using testing::writeFile;

// The real handler on a real socket, with the data folders and a fake
// xdg-open inside a temporary home.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.string());
    env_.set("XDG_DATA_HOME", (home_ / "data").string());
    env_.set("XDG_CACHE_HOME", (home_ / "cache").string());
    env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
    log_ = home_ / "desktop.log";
    writeFile(home_ / "bin" / "xdg-open", "#!/bin/sh\necho \"$@\" >> '" + log_.string() + "'\n");
    fs::permissions(home_ / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env_.set("PATH", (home_ / "bin").string() + ":" + (path ? path : ""));

    std::string error;
    server_ = HttpServer::listen(0, &error);
    ASSERT_TRUE(server_) << error;
    address_ = "127.0.0.1:" + std::to_string(server_->port());
    handler_ =
        makeHandler(ServiceConfig{kToken, address_, [this] { signs_++; }, [this] { quits_++; }});
    serving_ = std::thread([this] { server_->serve(*handler_); });
  }

  void TearDown() override {
    server_->stop();
    serving_.join();
  }

  fs::path dataDir() const { return home_ / "data" / "ZelvaneSurvey"; }

  RawReply call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = kToken, const std::string& host = "") {
    std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: " + (host.empty() ? address_ : host) + "\r\n";
    if (!token.empty()) request += "X-Token: " + token + "\r\n";
    if (!body.empty() || method == "POST") {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    return testing::roundTrip(server_->port(), request);
  }

  // Polls the fake desktop's log until it holds every needle; the desktop
  // tools run detached, in any order.
  std::string waitForLog(const std::vector<std::string>& needles) {
    std::string text;
    testing::eventually([&] {
      text = readFile(log_);
      for (const auto& n : needles) {
        if (text.find(n) == std::string::npos) return false;
      }
      return true;
    });
    return text;
  }

  testing::TempDir temp_;
  const fs::path home_ = temp_.path();
  testing::ScopedEnv env_;
  fs::path log_;
  std::string address_;
  std::atomic<int> signs_{0};  // signs of life
  std::atomic<int> quits_{0};
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<HttpHandler> handler_;
  std::thread serving_;
};

TEST_F(ServiceTest, GuardRefusalsComeInOrder) {
  struct Case {
    const char* name;
    std::string method, path, token, host;
    int status;
    std::string body;
    std::string sent = "";
  };
  const std::string forbidden = "forbidden\n";
  std::vector<Case> cases = {
      {"localhost is not the address", "GET", "/", "", "localhost:" + address_.substr(10), 403,
       forbidden},
      {"address without port", "GET", "/alive", "", "127.0.0.1", 403, forbidden},
      {"wrong host on an endpoint", "GET", "/api/ping", kToken, "127.0.0.2" + address_.substr(9),
       403, forbidden},
      {"missing token", "GET", "/api/ping", "", "", 403, forbidden},
      {"wrong token", "GET", "/api/ping", std::string(48, 'b'), "", 403, forbidden},
      {"token prefix", "GET", "/api/ping", kToken.substr(0, 47), "", 403, forbidden},
      {"PUT with a wrong token: token first", "PUT", "/api/ping", "x", "", 403, forbidden},
      {"PUT with the token", "PUT", "/api/ping", kToken, "", 405, "method\n"},
      {"DELETE with the token", "DELETE", "/api/state", kToken, "", 405, "method\n"},
      {"trailing slash is unlisted", "GET", "/api/ping/", kToken, "", 404, "404 page not found\n"},
      {"site icon", "GET", "/favicon.ico", "", "", 404, "404 page not found\n"},
      {"unknown api path", "POST", "/api/nothing", kToken, "", 404, "404 page not found\n"},
      {"alive needs no token", "GET", "/alive", "", "", 204, ""},
      {"alive with any method", "POST", "/alive", "", "", 204, ""},
      {"play without a job", "GET", "/play", "", "", 404,
       "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n"},
      {"kit with an unknown job", "GET", "/kit?job=00000000000000000000", "", "", 404,
       "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n"},
      {"ping", "GET", "/api/ping", kToken, "", 200, "{\"ok\":true}\n"},
      {"GET on a body endpoint", "GET", "/api/save", kToken, "", 400, kBad},
      {"draft that is not JSON", "POST", "/api/draft", kToken, "", 400, kBad, "nope"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.method, c.path, c.sent, c.token, c.host);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    if (c.status == 403 || c.status == 405 || c.status == 404) {
      EXPECT_EQ(reply.headers["content-type"], "text/plain; charset=utf-8") << c.name;
    }
    if (c.status == 200 || c.status == 400) {
      EXPECT_EQ(reply.headers["content-type"], "application/json; charset=utf-8") << c.name;
      EXPECT_EQ(reply.headers["cache-control"], "no-store") << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(dataDir() / "draft.json"));
}

TEST_F(ServiceTest, EditorPageCarriesTheHandshakeMarks) {
  auto reply = call("GET", "/", "", "");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(reply.headers["cache-control"], "no-store");
  EXPECT_EQ(reply.headers["x-frame-options"], "DENY");
  EXPECT_NE(reply.body.find("data-app=\"ZelvaneSurvey\""), std::string::npos);
  EXPECT_NE(reply.body.find("data-version=\"1.0.0\""), std::string::npos);
  EXPECT_NE(reply.body.find("var TOKEN = \"" + kToken + "\""), std::string::npos);
  EXPECT_NE(reply.body.find("data:image/png;base64,iVBOR"), std::string::npos);
  // Every placeholder is filled.
  for (const char* mark : {"__TOKEN__", "__CORE__", "__BASEJS__", "__SIG__", "__EMBLEM__",
                           "__LOGO__", "__TITLE__", "__VERSION__", "__APPID__"}) {
    EXPECT_EQ(reply.body.find(mark), std::string::npos) << mark;
  }
  // The same text for every request of the run.
  EXPECT_EQ(call("GET", "/", "", "").body, reply.body);
}

TEST_F(ServiceTest, OnlyRequestsWithTheRightHostAreSignsOfLife) {
  call("GET", "/alive", "", "", "localhost");
  EXPECT_EQ(signs_, 0) << "a wrong host kept the program alive";
  EXPECT_EQ(call("GET", "/api/ping", "", "wrong").status, 403);
  EXPECT_EQ(signs_, 1) << "a wrong token is still a sign of life";
  EXPECT_EQ(call("GET", "/alive", "", "").status, 204);
  EXPECT_EQ(signs_, 2);
}

TEST_F(ServiceTest, OversizedBodyIsRefusedAndLosesNothing) {
  ASSERT_EQ(call("POST", "/api/draft", R"({"id":"","data":1})").status, 200);
  std::string huge(41943041, ' ');
  huge[0] = '1';
  auto reply = call("POST", "/api/draft", huge);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, kBad);
  EXPECT_EQ(readFile(dataDir() / "draft.json"), R"({"id":"","data":1})");
}

TEST_F(ServiceTest, StateOfAFirstStart) {
  auto reply = call("GET", "/api/state");
  EXPECT_EQ(
      reply.body,
      R"({"draft":null,"folder":"Pelorin","prefs":{"accepted":false},"saved":[],"version":"1.0.0"})"
      "\n");
}

// The state reply is kept between calls; each of its parts changing, by an
// endpoint or by hand on disk, must show in the next one.
TEST_F(ServiceTest, StateFollowsEveryChangeOfItsParts) {
  auto state = [&] { return nlohmann::json::parse(call("GET", "/api/state").body); };
  EXPECT_EQ(state()["prefs"]["accepted"], false);
  ASSERT_EQ(call("POST", "/api/accept", "{}").status, 200);
  EXPECT_EQ(state()["prefs"]["accepted"], true);
  ASSERT_EQ(call("POST", "/api/draft", R"({"id":"","data":{"title":"a"}})").status, 200);
  EXPECT_EQ(state()["draft"]["data"]["title"], "a");
  writeFile(dataDir() / "draft.json", R"({"id":"","data":{"title":"b"}})");
  EXPECT_EQ(state()["draft"]["data"]["title"], "b");
  ASSERT_EQ(call("POST", "/api/save", R"({"id":"","data":{"title":"saved"}})").status, 200);
  EXPECT_EQ(state()["saved"][0]["title"], "saved");
  writeFile(dataDir() / "saved" / "0123456789abcdef0123.json", R"({"title":"by hand"})");
  EXPECT_EQ(state()["saved"].size(), 2u);
  EXPECT_EQ(state()["draft"]["data"]["title"], "b");
}

// The print kit's ink saving is kept in the preferences beside what they
// already hold, reported by the state, and refused in any other shape.
TEST_F(ServiceTest, InkSavingIsRememberedWithThePrefs) {
  auto prefs = [&] { return nlohmann::json::parse(call("GET", "/api/state").body)["prefs"]; };
  ASSERT_EQ(call("POST", "/api/accept", "{}").status, 200);
  EXPECT_FALSE(prefs().contains("inkSaving"));
  EXPECT_EQ(call("POST", "/api/prefs", R"({"inkSaving":true})").body, "{\"ok\":true}\n");
  EXPECT_EQ(prefs(), nlohmann::json::parse(R"({"accepted":true,"inkSaving":true})"));
  EXPECT_EQ(readFile(dataDir() / "prefs.json"), "{\n \"accepted\": true,\n \"inkSaving\": true\n}");

  const char* bad[] = {"",
                       "null",
                       "[]",
                       "{}",
                       R"({"inkSaving":"true"})",
                       R"({"inkSaving":1})",
                       R"({"inkSaving":null})",
                       "{\"inkSaving\": tru"};
  for (const char* body : bad) {
    auto reply = call("POST", "/api/prefs", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, kBad) << body;
  }
  EXPECT_EQ(prefs()["inkSaving"], true);

  ASSERT_EQ(call("POST", "/api/prefs", R"({"inkSaving":false})").status, 200);
  EXPECT_EQ(readFile(dataDir() / "prefs.json"), "{\n \"accepted\": true\n}");
  EXPECT_FALSE(prefs().contains("inkSaving"));
}

TEST_F(ServiceTest, DamagedFilesReadAsEmpty) {
  writeFile(dataDir() / "prefs.json", "{\"accepted\": tru");
  writeFile(dataDir() / "draft.json", "{\"id\": \"\", \"data\": ");
  auto reply = call("GET", "/api/state");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(R"("draft":null)"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find(R"("prefs":{"accepted":false})"), std::string::npos) << reply.body;
  // Accepting rewrites the damaged file whole.
  EXPECT_EQ(call("POST", "/api/accept", "{}").body, "{\"ok\":true}\n");
  EXPECT_EQ(readFile(dataDir() / "prefs.json"), "{\n \"accepted\": true\n}");
}

TEST_F(ServiceTest, DraftAndSavedGamesComeBackByteForByte) {
  const std::string game =
      "{ \"title\" : \"\\u05d0 game\",\"b\":1.50,  \"a\":[ ],\"_summary\":\"s\" }";
  const std::string draft = "{\"id\":\"\",\"data\":" + game + "}";
  ASSERT_EQ(call("POST", "/api/draft", "  " + draft + "\n trailing words").status, 200);
  EXPECT_EQ(readFile(dataDir() / "draft.json"), draft);
  EXPECT_NE(call("GET", "/api/state").body.find(R"({"draft":)" + draft + ","), std::string::npos);

  auto saved = call("POST", "/api/save", "{\"id\":\"ABC\",\"data\":" + game + "}");
  ASSERT_EQ(saved.status, 200);
  auto id = nlohmann::json::parse(saved.body)["id"].get<std::string>();
  ASSERT_EQ(id.size(), 20u);
  EXPECT_EQ(readFile(dataDir() / "saved" / (id + ".json")), game);
  EXPECT_EQ(call("POST", "/api/load", "{\"id\":\"" + id + "\"}").body, game + "\n");

  auto list = nlohmann::json::parse(call("GET", "/api/saved").body);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["title"], "\u05d0 game");
  EXPECT_EQ(list[0]["summary"], "s");

  auto after = call("POST", "/api/delete", "{\"id\":\"" + id + "\"}");
  EXPECT_EQ(after.body, "[]\n");
}

TEST_F(ServiceTest, IdsThatAreNotIdsAreNotFound) {
  writeFile(home_ / "data" / "secret.json", "{\"title\":\"outside\"}");
  writeFile(dataDir() / "saved" / "notes.json", "{\"title\":\"by hand\"}");
  const std::string notFound = R"({"error":"לא נמצא"})"
                               "\n";
  for (const std::string body :
       {R"({"id":"../../secret"})", R"({"id":"notes"})", R"({"id":"0123456789ABCDEF0123"})",
        R"({"id":"0123456789abcdef012"})", R"({"id":7})", "not json", ""}) {
    EXPECT_EQ(call("POST", "/api/load", body).body, notFound) << body;
    EXPECT_EQ(call("POST", "/api/delete", body).body, notFound) << body;
  }
  EXPECT_TRUE(fs::exists(dataDir() / "saved" / "notes.json"));
  EXPECT_TRUE(fs::exists(home_ / "data" / "secret.json"));
}

TEST_F(ServiceTest, LinksOnlyHttpsReachTheDesktop) {
  struct Case {
    std::string body;
    std::string reply;
  };
  const std::string ok = "{\"ok\":true}\n";
  const std::string badLink = R"({"error":"קישור לא תקין"})"
                              "\n";
  std::vector<Case> cases = {
      {R"({"url":"https://"})", ok},
      {R"({"url":"https://example.org/a b"})", ok},
      {R"({"url":"HTTPS://example.org"})", badLink},
      {R"({"url":"http://example.org"})", badLink},
      {R"({"url":"file:///etc/passwd"})", badLink},
      {R"({"url":"https:/"})", badLink},
      {R"({"url":5})", kBad},
      {R"(["https://x"])", kBad},
  };
  for (const auto& c : cases) EXPECT_EQ(call("POST", "/api/link", c.body).body, c.reply) << c.body;
  std::string log = waitForLog({"https://example.org/a b", "https://\n"});
  EXPECT_NE(log.find("https://\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("http://"), std::string::npos) << log;
  EXPECT_EQ(log.find("HTTPS"), std::string::npos) << log;
}

TEST_F(ServiceTest, GositeAndFolderOpenOnTheDesktop) {
  EXPECT_EQ(call("GET", "/gosite", "", "").status, 204);
  EXPECT_EQ(call("GET", "/gosite", "", "", "localhost").status, 403);
  EXPECT_EQ(call("GET", "/api/folder").body, "{\"ok\":true}\n");
  std::string log = waitForLog({PELORIN_SITE_URL, "Documents/Pelorin"});
  EXPECT_NE(log.find(PELORIN_SITE_URL), std::string::npos) << log;
  EXPECT_NE(log.find((home_ / "Documents" / "Pelorin").string()), std::string::npos) << log;
  EXPECT_TRUE(fs::is_directory(home_ / "Documents" / "Pelorin"));
}

TEST_F(ServiceTest, QuitAnswersFirstAndEndsLater) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("POST", "/api/quit", "{}").body, "{\"ok\":true}\n");
  EXPECT_EQ(quits_.load(), 0);
  EXPECT_TRUE(testing::eventually([&] { return quits_.load() > 0; }, 5s));
  EXPECT_EQ(quits_.load(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

}  // namespace
}  // namespace pelorin
