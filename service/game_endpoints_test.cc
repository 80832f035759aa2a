#include "service/game_endpoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "service/errors.h"
#include "store/draft.h"
#include "store/games.h"
#include "store/safe_file.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Odd spacing, escapes, key order and a number that a parser would print
// differently: only a byte-for-byte copy gives it back unchanged.
const std::string kGame =
    "{\"v\":1, \"title\" : \"\\u05de\\u05e9\\u05d7\\u05e7 \\\"1\\\"\",\"kind\":\"survey\","
    "\n\t\"rounds\":[ {\"q\":\"?\",\"a\":[{\"t\":\"x\",\"n\":1.50}]} ],\"_summary\":\"5 \\/ 6\","
    "\"steal\":true,\"strikes\":3e0}";

ApiRequest post(std::string_view body) { return {"POST", body, false}; }

using testing::readFile;
using testing::writeFile;

class GameEndpoints : public ::testing::Test {
 protected:
  std::string save(std::string_view id, std::string_view data) {
    std::string body = "{\"id\":\"" + std::string(id) + "\",\"data\":" + std::string(data) + "}";
    ApiResult result = saveEndpoint(saved_, post(body));
    EXPECT_FALSE(result.error) << *result.error;
    if (!result.value) return "";
    return nlohmann::json::parse(*result.value).at("id").get<std::string>();
  }
  nlohmann::json list() { return nlohmann::json::parse(*listSaved(saved_)); }

  testing::TempDir temp_;
  const fs::path data_ = temp_.path();
  const fs::path saved_ = data_ / "saved";
};

TEST_F(GameEndpoints, DraftIsStoredAndReadBackByteForByte) {
  std::string draft = "{\"id\" : \"\",\"data\":" + kGame + "}";
  ApiResult result = draftEndpoint(data_, post(" \n" + draft + "\r\n trailing"));
  EXPECT_FALSE(result.error);
  EXPECT_FALSE(result.value);
  EXPECT_EQ(readFile(data_ / "draft.json"), draft);
  EXPECT_EQ(readDraft(data_), draft);

  // Any JSON value is a draft.
  EXPECT_FALSE(draftEndpoint(data_, post("42")).error);
  EXPECT_EQ(readDraft(data_), "42");
}

TEST_F(GameEndpoints, UnreadableDraftBodyKeepsTheEarlierDraft) {
  ASSERT_FALSE(draftEndpoint(data_, post("{\"id\":\"\"}")).error);
  for (std::string_view body : {"", "{\"id\":", "not json"}) {
    EXPECT_EQ(draftEndpoint(data_, post(body)).error, std::string(kBadBody)) << body;
  }
  ApiRequest tooLarge = post("{\"id\":\"x\"}");
  tooLarge.bodyTooLarge = true;
  EXPECT_EQ(draftEndpoint(data_, tooLarge).error, std::string(kBadBody));
  EXPECT_EQ(readDraft(data_), "{\"id\":\"\"}");
}

TEST_F(GameEndpoints, DraftWriteFailureGivesTheSystemText) {
  writeFile(data_ / "blocked", "");
  ApiResult result = draftEndpoint(data_ / "blocked", post("{}"));
  ASSERT_TRUE(result.error);
  EXPECT_NE(*result.error, kBadBody);
  EXPECT_NE(result.error->find("blocked"), std::string::npos) << *result.error;
}

TEST_F(GameEndpoints, SaveAndLoadKeepTheGameByteForByte) {
  std::string id = save("", kGame);
  ASSERT_TRUE(isID(id));
  EXPECT_EQ(readFile(saved_ / (id + ".json")), kGame);
  ApiResult loaded = loadEndpoint(saved_, post("{\"id\":\"" + id + "\"}"));
  EXPECT_FALSE(loaded.error);
  EXPECT_EQ(loaded.value, kGame);
}

TEST_F(GameEndpoints, SaveMakesAnIdForEveryMalformedOne) {
  const std::string bodies[] = {
      "{\"data\":{}}",
      "{\"id\":null,\"data\":{}}",
      "{\"id\":\"\",\"data\":{}}",
      "{\"id\":\"abc\",\"data\":{}}",
      "{\"id\":\"0123456789ABCDEF0123\",\"data\":{}}",
      "{\"id\":\"0123456789abcdef012\",\"data\":{}}",
      "{\"id\":\"../0123456789abcdef0\",\"data\":{}}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    ApiResult result = saveEndpoint(saved_, post(body));
    ASSERT_TRUE(result.value);
    std::string id = nlohmann::json::parse(*result.value).at("id");
    EXPECT_TRUE(isID(id));
    EXPECT_EQ(readFile(saved_ / (id + ".json")), "{}");
  }
  EXPECT_EQ(list().size(), std::size(bodies));
  EXPECT_FALSE(fs::exists(data_ / "0123456789abcdef0.json"));
}

TEST_F(GameEndpoints, SaveUnderAGivenIdReplacesThatFile) {
  std::string fresh = "0123456789abcdef0123";
  EXPECT_EQ(save(fresh, "{\"title\":\"one\"}"), fresh);
  EXPECT_EQ(save(fresh, "{\"title\":\"two\"}"), fresh);
  nlohmann::json games = list();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0]["title"], "two");
  EXPECT_FALSE(fs::exists(saved_ / (fresh + ".json.tmp")));
}

TEST_F(GameEndpoints, SaveRefusesBodiesOfTheWrongShape) {
  const std::string bodies[] = {"",
                                "{\"id\":",
                                "[1]",
                                "\"text\"",
                                "7",
                                "{\"id\":5,\"data\":{}}",
                                "{\"id\":[\"x\"],\"data\":{}}"};
  for (const std::string& body : bodies) {
    EXPECT_EQ(saveEndpoint(saved_, post(body)).error, std::string(kBadBody)) << body;
  }
  EXPECT_FALSE(fs::exists(saved_));
}

TEST_F(GameEndpoints, SaveFailureHasItsOwnWords) {
  writeFile(data_ / "blocked", "");
  ApiResult result = saveEndpoint(data_ / "blocked" / "saved", post("{\"data\":{}}"));
  EXPECT_EQ(result.error, "השמירה לא הצליחה");
}

TEST_F(GameEndpoints, LoadAndDeleteRefuseEverythingButAnIdOfAFile) {
  std::string id = save("", "{}");
  writeFile(data_ / "outside.json", "{\"secret\":1}");
  const std::string bodies[] = {
      "",
      "not json",
      "[\"" + id + "\"]",
      "{\"id\":7}",
      "{}",
      "{\"id\":\"../outside\"}",
      "{\"id\":\"" + id.substr(0, 19) + "\"}",
      "{\"id\":\"" + std::string(20, 'A') + "\"}",
      "{\"id\":\" " + id + "\"}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(loadEndpoint(saved_, post(body)).error, kNotFound);
    EXPECT_EQ(deleteEndpoint(saved_, post(body)).error, kNotFound);
  }
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"0123456789abcdef0123\"}")).error, kNotFound);
  EXPECT_TRUE(fs::exists(saved_ / (id + ".json")));
  EXPECT_TRUE(fs::exists(data_ / "outside.json"));
}

TEST_F(GameEndpoints, LoadOfAFileThatIsNotJsonIsNotFound) {
  fs::create_directories(saved_);
  std::string id = "00000000000000000000";
  writeFile(saved_ / (id + ".json"), "{\"title\":\"cut");
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"" + id + "\"}")).error, kNotFound);
  fs::create_directories(saved_ / "11111111111111111111.json");
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"11111111111111111111\"}")).error, kNotFound);
}

TEST_F(GameEndpoints, DeleteRemovesTheFileAndGivesTheListAfresh) {
  std::string keep = save("", "{\"title\":\"keep\"}");
  std::string gone = save("", "{\"title\":\"gone\"}");
  ApiResult result = deleteEndpoint(saved_, post("{\"id\":\"" + gone + "\"}"));
  ASSERT_TRUE(result.value);
  nlohmann::json games = nlohmann::json::parse(*result.value);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0]["id"], keep);
  EXPECT_FALSE(fs::exists(saved_ / (gone + ".json")));

  // Already gone: no error, the same list.
  result = deleteEndpoint(saved_, post("{\"id\":\"" + gone + "\"}"));
  EXPECT_FALSE(result.error);
  EXPECT_EQ(nlohmann::json::parse(*result.value), games);

  // A folder with a game's name is not removed.
  fs::create_directories(saved_ / "22222222222222222222.json" / "inner");
  EXPECT_FALSE(deleteEndpoint(saved_, post("{\"id\":\"22222222222222222222\"}")).error);
  EXPECT_TRUE(fs::exists(saved_ / "22222222222222222222.json" / "inner"));
}

TEST_F(GameEndpoints, ListOfAMissingFolderIsEmpty) {
  EXPECT_EQ(*listSaved(saved_), "[]");
  EXPECT_EQ(savedEndpoint(saved_, {"GET", "", false}).value, "[]");
}

}  // namespace
}  // namespace pelorin
