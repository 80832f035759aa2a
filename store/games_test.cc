/*
 * Tests the saved-games store in a temporary folder: byte-for-byte save and load, typed failures,
 * which files the list takes and what it reads, newest-first order with local times in several
 * zones, and that neither the list's cache nor shared listings hide a change.
 */
#include "store/games.h"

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

#include "store/safe_file.h"
#include "testing/files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Odd spacing, escapes, key order and a number that a parser would print
// differently: only a byte-for-byte copy gives it back unchanged.
const std::string kGame =
    "{\"v\":1, \"title\" : \"\\u05de\\u05e9\\u05d7\\u05e7 \\\"1\\\"\",\"kind\":\"survey\","
    "\n\t\"rounds\":[ {\"q\":\"?\",\"a\":[{\"t\":\"x\",\"n\":1.50}]} ],\"_summary\":\"5 \\/ 6\","
    "\"steal\":true,\"strikes\":3e0}";

// Sets an exact second and nanosecond, so ordering and the listed fraction can be checked;
// file_clock::from_sys converts from the system clock.
void setModified(const fs::path& path, std::time_t seconds, long nanos) {
  using namespace std::chrono;
  fs::last_write_time(
      path, file_clock::from_sys(sys_seconds(std::chrono::seconds(seconds)) + nanoseconds(nanos)));
}

class Games : public ::testing::Test {
 protected:
  std::string save(std::string_view id, std::string_view data) {
    StoreResult<std::string> saved = saveGame(saved_, id, data);
    EXPECT_TRUE(saved.ok()) << saved.failure().systemText;
    return saved.ok() ? saved.value() : "";
  }
  nlohmann::json list() { return nlohmann::json::parse(*listSaved(saved_)); }

  testing::TempDir temp_;
  const fs::path saved_ = temp_.path() / "saved";
};

TEST_F(Games, SaveLoadAndDeleteGiveTypedResults) {
  std::string id = save("", kGame);
  ASSERT_TRUE(isID(id));
  EXPECT_EQ(readFile(saved_ / (id + ".json")), kGame);
  StoreResult<std::string> loaded = loadGame(saved_, id);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), kGame);
  // A given id is kept; one that is not an id gets a new one.
  EXPECT_EQ(save("0123456789abcdef0123", "{}"), "0123456789abcdef0123");
  // A path like ../x never becomes a file name; it gets a fresh id instead.
  std::string other = save("../x", "{}");
  EXPECT_TRUE(isID(other)) << other;

  EXPECT_FALSE(deleteGame(saved_, id));
  EXPECT_FALSE(fs::exists(saved_ / (id + ".json")));
  EXPECT_FALSE(deleteGame(saved_, id)) << "a game already gone is no failure";

  // A deleted game, a path climbing out of the folder and the empty string must all give
  // kNotFound.
  for (std::string_view missing :
       {std::string_view(id), std::string_view("../saved/x"), std::string_view("")}) {
    SCOPED_TRACE(missing);
    StoreResult<std::string> none = loadGame(saved_, missing);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.failure().kind, StoreFailure::Kind::kNotFound);
  }
  StoreStatus notAnID = deleteGame(saved_, "notes");
  ASSERT_TRUE(notAnID);
  EXPECT_EQ(notAnID->kind, StoreFailure::Kind::kNotFound);
}

TEST_F(Games, FailedSaveSaysWhyInTheSystemsWords) {
  writeFile(temp_.path() / "blocked", "");
  // The saved folder would sit under a plain file, so making it fails; the system's text is
  // expected to name the blocking path.
  StoreResult<std::string> saved = saveGame(temp_.path() / "blocked" / "saved", "", "{}");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.failure().kind, StoreFailure::Kind::kWriteFailed);
  EXPECT_NE(saved.failure().systemText.find("blocked"), std::string::npos)
      << saved.failure().systemText;
}

TEST_F(Games, ListTakesOnlyJsonFilesAndReadsTitleAndSummary) {
  fs::create_directories(saved_);
  writeFile(saved_ / "aaaaaaaaaaaaaaaaaaaa.json", kGame);
  writeFile(saved_ / "notes.json", "{\"title\":\"by hand\"}");
  writeFile(saved_ / "broken.json", "{\"title\":\"cut");
  writeFile(saved_ / "odd.json", "{\"title\":5,\"_summary\":[\"x\"]}");
  // The list must pass over a .tmp suffix, an upper-case extension, another extension and a folder
  // named like a game.
  writeFile(saved_ / "bbbbbbbbbbbbbbbbbbbb.json.tmp", kGame);
  writeFile(saved_ / "upper.JSON", kGame);
  writeFile(saved_ / "readme.txt", kGame);
  fs::create_directories(saved_ / "cccccccccccccccccccc.json");

  std::map<std::string, std::pair<std::string, std::string>> entries;
  for (const nlohmann::json& item : list()) {
    entries[item["id"]] = {item["title"], item["summary"]};
  }
  // notes has no _summary, broken is cut short so it is not JSON, and odd holds non-text members;
  // each missing text lists as "".
  std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"aaaaaaaaaaaaaaaaaaaa", {"משחק \"1\"", "5 / 6"}},
      {"notes", {"by hand", ""}},
      {"broken", {"", ""}},
      {"odd", {"", ""}},
  };
  EXPECT_EQ(entries, expected);
  // Listed, but not an id: it cannot be opened.
  EXPECT_EQ(loadGame(saved_, "notes").failure().kind, StoreFailure::Kind::kNotFound);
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
    // Trailing zeros of the nine-digit fraction are dropped: 5 ns gives .000000005, 123450000 ns
    // gives .12345, and zero gives no fraction.
    EXPECT_EQ(*listSaved(saved_),
              "[{\"id\":\"newest\",\"title\":\"newest\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:53.000000005Z\"},"
              "{\"id\":\"middle\",\"title\":\"middle\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:52.12345Z\"},"
              "{\"id\":\"old\",\"title\":\"old\",\"summary\":\"\","
              "\"updated\":\"2026-12-16T08:31:52Z\"}]");
  }
  {
    // POSIX TZ counts west as positive, so XST-2:30 is 2h30 ahead: 08:31:52.12345Z reads
    // 11:01:52.12345+02:30, and the text cached under UTC0 must not be reused.
    LocalZone east("XST-2:30");
    nlohmann::json games = list();
    EXPECT_EQ(games[1]["updated"], "2026-12-16T11:01:52.12345+02:30");
  }
  {
    // YST5 is five hours behind: 08:31:52Z reads 03:31:52-05:00.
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
  // The resave writes the file now, long after the set time of 2000, so first rises to the top.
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
    // Opened for in and out, so the same file is overwritten in place with text of the same
    // length.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out << "{\"title\":\"bbbb\"}";
  }
  // Putting the old time back leaves size and modification time as before, so only the other
  // fields of the file's stamp show the change.
  setModified(path, 1000, 0);
  EXPECT_EQ(list()[0]["title"], "bbbb");
  fs::remove(path);
  EXPECT_TRUE(list().empty());
}

// A saved file may be a link to a file elsewhere, changed there; and the
// whole folder may be removed and made again. The next list sees either.
TEST_F(Games, ListSeesChangesThatTheFolderDoesNotHearOf) {
  fs::create_directories(saved_);
  const fs::path elsewhere = temp_.path() / "elsewhere.json";
  writeFile(elsewhere, "{\"title\":\"linked\"}");
  // Rewriting the link's target leaves the folder's entries as they were, so the folder's change
  // mark cannot reveal it.
  fs::create_symlink(elsewhere, saved_ / "0123456789abcdef0123.json");
  EXPECT_EQ(list()[0]["title"], "linked");
  writeFile(elsewhere, "{\"title\":\"changed there\"}");
  EXPECT_EQ(list()[0]["title"], "changed there");

  // The folder made again under the same name has a new stamp of its own, so the remembered text
  // must not stand.
  fs::remove_all(saved_);
  EXPECT_TRUE(list().empty());
  writeFile(saved_ / "abcdefabcdefabcdef01.json", "{\"title\":\"new folder\"}");
  EXPECT_EQ(list()[0]["title"], "new folder");
  // The listed folder is moved away and a new one made in its place; only the new file may show.
  fs::rename(saved_, temp_.path() / "moved");
  writeFile(saved_ / "abcdefabcdefabcdef02.json", "{\"title\":\"another\"}");
  nlohmann::json games = list();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0]["title"], "another");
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
    std::string text = *listSaved(saved_);
    // A listing already under way when the save happened must not answer this request; the new id
    // must appear every round.
    EXPECT_NE(text.find(id), std::string::npos) << "round " << i;
  }
  stop = true;
  for (auto& t : listers) t.join();
  EXPECT_EQ(list().size(), 40u);
}

}  // namespace
}  // namespace pelorin
