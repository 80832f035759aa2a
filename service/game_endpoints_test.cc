#include "service/game_endpoints.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/errors.h"
#include "store/draft.h"
#include "store/games.h"
#include "store/safe_file.h"
#include "testing/scoped_env.h"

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

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

void setModified(const fs::path& path, std::time_t seconds, long nanos) {
  struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Games : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pelorin-games-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    data_ = pattern;
    saved_ = data_ / "saved";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  std::string save(std::string_view id, std::string_view data) {
    std::string body = "{\"id\":\"" + std::string(id) + "\",\"data\":" + std::string(data) + "}";
    ApiResult result = saveEndpoint(saved_, post(body));
    EXPECT_FALSE(result.error) << *result.error;
    if (!result.value) return "";
    return nlohmann::json::parse(*result.value).at("id").get<std::string>();
  }
  nlohmann::json list() { return nlohmann::json::parse(listSaved(saved_)); }

  fs::path data_;
  fs::path saved_;
};

TEST_F(Games, DraftIsStoredAndReadBackByteForByte) {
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

TEST_F(Games, UnreadableDraftBodyKeepsTheEarlierDraft) {
  ASSERT_FALSE(draftEndpoint(data_, post("{\"id\":\"\"}")).error);
  for (std::string_view body : {"", "{\"id\":", "not json"}) {
    EXPECT_EQ(draftEndpoint(data_, post(body)).error, std::string(kBadBody)) << body;
  }
  ApiRequest tooLarge = post("{\"id\":\"x\"}");
  tooLarge.bodyTooLarge = true;
  EXPECT_EQ(draftEndpoint(data_, tooLarge).error, std::string(kBadBody));
  EXPECT_EQ(readDraft(data_), "{\"id\":\"\"}");
}

TEST_F(Games, DraftWriteFailureGivesTheSystemText) {
  writeFile(data_ / "blocked", "");
  ApiResult result = draftEndpoint(data_ / "blocked", post("{}"));
  ASSERT_TRUE(result.error);
  EXPECT_NE(*result.error, kBadBody);
  EXPECT_NE(result.error->find("blocked"), std::string::npos) << *result.error;
}

TEST_F(Games, ReadDraftGivesNullForMissingOrDamagedFiles) {
  EXPECT_EQ(readDraft(data_), "null");
  writeFile(data_ / "draft.json", "{\"id\":\"\",\"data\":{\"title\":");
  EXPECT_EQ(readDraft(data_), "null");
  writeFile(data_ / "draft.json", "");
  EXPECT_EQ(readDraft(data_), "null");
  writeFile(data_ / "draft.json", "{} {}");
  EXPECT_EQ(readDraft(data_), "null");
  // A file edited by hand may carry a byte order mark and line breaks.
  writeFile(data_ / "draft.json", "\xEF\xBB\xBF{\"a\":1}\r\n");
  EXPECT_EQ(readDraft(data_), "{\"a\":1}");
}

TEST_F(Games, SaveAndLoadKeepTheGameByteForByte) {
  std::string id = save("", kGame);
  ASSERT_TRUE(isID(id));
  EXPECT_EQ(readFile(saved_ / (id + ".json")), kGame);
  ApiResult loaded = loadEndpoint(saved_, post("{\"id\":\"" + id + "\"}"));
  EXPECT_FALSE(loaded.error);
  EXPECT_EQ(loaded.value, kGame);
}

TEST_F(Games, SaveMakesAnIdForEveryMalformedOne) {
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

TEST_F(Games, SaveUnderAGivenIdReplacesThatFile) {
  std::string fresh = "0123456789abcdef0123";
  EXPECT_EQ(save(fresh, "{\"title\":\"one\"}"), fresh);
  EXPECT_EQ(save(fresh, "{\"title\":\"two\"}"), fresh);
  nlohmann::json games = list();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0]["title"], "two");
  EXPECT_FALSE(fs::exists(saved_ / (fresh + ".json.tmp")));
}

TEST_F(Games, SaveRefusesBodiesOfTheWrongShape) {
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

TEST_F(Games, SaveFailureHasItsOwnWords) {
  writeFile(data_ / "blocked", "");
  ApiResult result = saveEndpoint(data_ / "blocked" / "saved", post("{\"data\":{}}"));
  EXPECT_EQ(result.error, "השמירה לא הצליחה");
}

TEST_F(Games, LoadAndDeleteRefuseEverythingButAnIdOfAFile) {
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

TEST_F(Games, LoadOfAFileThatIsNotJsonIsNotFound) {
  fs::create_directories(saved_);
  std::string id = "00000000000000000000";
  writeFile(saved_ / (id + ".json"), "{\"title\":\"cut");
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"" + id + "\"}")).error, kNotFound);
  fs::create_directories(saved_ / "11111111111111111111.json");
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"11111111111111111111\"}")).error, kNotFound);
}

TEST_F(Games, DeleteRemovesTheFileAndGivesTheListAfresh) {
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

TEST_F(Games, ListOfAMissingFolderIsEmpty) {
  EXPECT_EQ(listSaved(saved_), "[]");
  EXPECT_EQ(savedEndpoint(saved_, {"GET", "", false}).value, "[]");
}

TEST_F(Games, ListTakesOnlyJsonFilesAndReadsTitleAndSummary) {
  fs::create_directories(saved_);
  writeFile(saved_ / "aaaaaaaaaaaaaaaaaaaa.json", kGame);
  writeFile(saved_ / "notes.json", "{\"title\":\"by hand\"}");
  writeFile(saved_ / "broken.json", "{\"title\":\"cut");
  writeFile(saved_ / "odd.json", "{\"title\":5,\"_summary\":[\"x\"]}");
  writeFile(saved_ / "bbbbbbbbbbbbbbbbbbbb.json.tmp", kGame);
  writeFile(saved_ / "upper.JSON", kGame);
  writeFile(saved_ / "readme.txt", kGame);
  fs::create_directories(saved_ / "cccccccccccccccccccc.json");

  std::map<std::string, std::pair<std::string, std::string>> entries;
  for (const nlohmann::json& item : list()) {
    entries[item["id"]] = {item["title"], item["summary"]};
  }
  std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"aaaaaaaaaaaaaaaaaaaa", {"משחק \"1\"", "5 / 6"}},
      {"notes", {"by hand", ""}},
      {"broken", {"", ""}},
      {"odd", {"", ""}},
  };
  EXPECT_EQ(entries, expected);
  // Listed, but not an id: it cannot be opened.
  EXPECT_EQ(loadEndpoint(saved_, post("{\"id\":\"notes\"}")).error, kNotFound);
}

// The process's time zone for one test.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) { env_.set("TZ", zone); }

 private:
  testing::ScopedEnv env_;
};

TEST_F(Games, ListIsNewestFirstWithExactTimes) {
  fs::create_directories(saved_);
  struct Entry {
    std::string id;
    std::time_t seconds;
    long nanos;
  };
  // 1797409912 is 2026-12-16T08:31:52Z.
  const Entry entries[] = {
      {"old", 1797409912, 0},
      {"newest", 1797409913, 5},
      {"middle", 1797409912, 123450000},
  };
  for (const Entry& e : entries) {
    writeFile(saved_ / (e.id + ".json"), "{\"title\":\"" + e.id + "\"}");
    setModified(saved_ / (e.id + ".json"), e.seconds, e.nanos);
  }
  {
    LocalZone utc("UTC0");
    EXPECT_EQ(listSaved(saved_),
              "[{\"id\":\"newest\",\"title\":\"newest\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:53.000000005Z\"},"
              "{\"id\":\"middle\",\"title\":\"middle\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:52.12345Z\"},"
              "{\"id\":\"old\",\"title\":\"old\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:52Z\"}]");
  }
  {
    LocalZone east("XST-2:30");
    nlohmann::json games = list();
    EXPECT_EQ(games[1]["updated"], "2026-12-16T11:01:52.12345+02:30");
  }
  {
    LocalZone west("YST5");
    nlohmann::json games = list();
    EXPECT_EQ(games[2]["updated"], "2026-12-16T03:31:52-05:00");
  }
}

TEST_F(Games, ResavingMovesAGameToTheTop) {
  std::string first = save("", "{\"title\":\"first\"}");
  std::string second = save("", "{\"title\":\"second\"}");
  setModified(saved_ / (first + ".json"), 1000, 0);
  setModified(saved_ / (second + ".json"), 2000, 0);
  EXPECT_EQ(list()[0]["id"], second);
  save(first, "{\"title\":\"first again\"}");
  nlohmann::json games = list();
  EXPECT_EQ(games[0]["id"], first);
  EXPECT_EQ(games[0]["title"], "first again");
}

// The list remembers what it read; a file changed in place, even to the same
// size and modification time, must be read again.
TEST_F(Games, ListSeesAFileChangedInPlace) {
  fs::create_directories(saved_);
  const fs::path path = saved_ / "0123456789abcdef0123.json";
  writeFile(path, "{\"title\":\"aaaa\"}");
  setModified(path, 1000, 0);
  EXPECT_EQ(list()[0]["title"], "aaaa");
  {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out << "{\"title\":\"bbbb\"}";
  }
  setModified(path, 1000, 0);
  EXPECT_EQ(list()[0]["title"], "bbbb");
  fs::remove(path);
  EXPECT_TRUE(list().empty());
}

// Listings running at the same moment share their work, but a list asked
// for after a save must hold that save.
TEST_F(Games, ListAfterASaveHoldsItWhileOthersAreListing) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> listers;
  for (int i = 0; i < 4; ++i) {
    listers.emplace_back([&] {
      while (!stop) listSaved(saved_);
    });
  }
  for (int i = 0; i < 40; ++i) {
    std::string id = save("", "{\"title\":\"game " + std::to_string(i) + "\"}");
    std::string text = listSaved(saved_);
    EXPECT_NE(text.find(id), std::string::npos) << "round " << i;
  }
  stop = true;
  for (auto& t : listers) t.join();
  EXPECT_EQ(list().size(), 40u);
}

}  // namespace
}  // namespace pelorin
