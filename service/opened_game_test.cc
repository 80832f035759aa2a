#include "service/opened_game.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

constexpr std::size_t kBodyCap = 40u << 20;
constexpr const char* kGame = R"({"kind":"survey","title":"חנוכה \"שמח\"","rounds":[]})";

ApiRequest post(const std::string& body, bool tooLarge = false) {
  return ApiRequest{"POST", body, tooLarge};
}

json takeReply(OpenedGames& games) {
  ApiResult result = openedEndpoint(games, post("{}"));
  EXPECT_FALSE(result.error);
  return json::parse(result.value.value_or("null"));
}

TEST(OpenedGame, TheFileIsReadWholeOrGivesTheWordsOfItsFailure) {
  TempDir dir;
  testing::writeFile(dir.path() / "חנוכה.survey", kGame);
  const fs::path huge = dir.path() / "huge.survey";
  testing::writeFile(huge, "{");
  fs::resize_file(huge, kMaxOpenedGameBytes + 1);
  fs::create_directory(dir.path() / "folder.survey");

  struct Case {
    const char* what;
    fs::path path;
    std::string text;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"a game", dir.path() / "חנוכה.survey", kGame, ""},
      {"past the cap", huge, "", kOpenedTooLarge},
      {"missing", dir.path() / "gone.survey", "", kOpenedUnreadable},
      {"a folder", dir.path() / "folder.survey", "", kOpenedUnreadable},
  };
  for (const Case& c : cases) {
    OpenedGame game = readOpenedGame(c.path);
    EXPECT_EQ(game.name, c.path.filename().string()) << c.what;
    EXPECT_EQ(game.text, c.text) << c.what;
    EXPECT_EQ(game.error, c.error) << c.what;
  }
}

TEST(OpenedGame, AHandedOverGameIsTakenOnceAndExactly) {
  OpenedGames games;
  EXPECT_EQ(takeReply(games), json::object()) << "nothing waits";

  // Every byte survives the trip, quotes, Hebrew and line ends included.
  const std::string text = std::string(kGame) + "\r\n\t\\";
  OpenedGame sent{"משחק.survey", text, ""};
  ASSERT_FALSE(openEndpoint(games, post(handoverBody(sent, kBodyCap))).error);
  EXPECT_EQ(takeReply(games), json({{"name", "משחק.survey"}, {"text", text}}));
  EXPECT_EQ(takeReply(games), json::object()) << "taken once";

  // A newer game takes the place of one not yet taken.
  openEndpoint(games, post(handoverBody({"a.survey", "A", ""}, kBodyCap)));
  openEndpoint(games, post(handoverBody({"b.survey", "B", ""}, kBodyCap)));
  EXPECT_EQ(takeReply(games), json({{"name", "b.survey"}, {"text", "B"}}));
}

TEST(OpenedGame, FailuresTravelAsTheServingInstancesOwnWords) {
  struct Case {
    const char* what;
    std::string body;
    bool tooLarge;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"too large", handoverBody({"a", "", std::string(kOpenedTooLarge)}, kBodyCap), false,
       kOpenedTooLarge},
      {"unreadable", handoverBody({"a", "", std::string(kOpenedUnreadable)}, kBodyCap), false,
       kOpenedUnreadable},
      {"a content whose body passes the cap", handoverBody({"a", std::string(100, '"'), ""}, 150),
       false, kOpenedTooLarge},
      {"a body cut at the cap", "{\"name\":\"a\",\"text\":\"", true, kOpenedTooLarge},
  };
  for (const Case& c : cases) {
    OpenedGames games;
    ASSERT_FALSE(openEndpoint(games, post(c.body, c.tooLarge)).error) << c.what;
    json reply = takeReply(games);
    EXPECT_EQ(reply.value("error", ""), c.error) << c.what;
    EXPECT_FALSE(reply.contains("text")) << c.what;
  }
}

TEST(OpenedGame, ABodyThatIsNoHandoverIsRefusedAndKeepsNothing) {
  for (const char* body :
       {"", "[]", "{\"name\":\"a\"}", "{\"text\":5}", "{\"path\":\"/etc/passwd\"}"}) {
    OpenedGames games;
    EXPECT_TRUE(openEndpoint(games, post(body)).error) << body;
    EXPECT_EQ(takeReply(games), json::object()) << body;
  }
}

}  // namespace
}  // namespace pelorin
