#include "store/prefs.h"

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(LoadPrefs, ReadsWhatItCanAndDefaultsTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no prefs.json at all
    bool accepted;
    std::set<std::string> seen;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, false, {}},
      {"empty file", "", false, {}},
      {"not JSON", "{\"accepted\": tru", false, {}},
      {"not an object", "[true]", false, {}},
      {"full record", R"({"accepted":true,"seen":{"b":true,"a":true}})", true, {"a", "b"}},
      {"only seen", R"({"seen":{"x1":true}})", false, {"x1"}},
      {"accepted of the wrong type keeps its default",
       R"({"accepted":"yes","seen":{"x1":true}})",
       false,
       {"x1"}},
      {"seen of the wrong type keeps its default", R"({"accepted":true,"seen":["x1"]})", true, {}},
      {"ids not set to true are not seen",
       R"({"accepted":true,"seen":{"a":false,"b":1,"c":true}})",
       true,
       {"c"}},
      {"unknown keys are ignored", R"({"other":3,"accepted":true})", true, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file) writeFile(dir.path() / "prefs.json", *c.file);
    Prefs prefs = loadPrefs(dir.path());
    EXPECT_EQ(prefs.Accepted, c.accepted) << c.name;
    EXPECT_EQ(prefs.Seen, c.seen) << c.name;
  }
}

TEST(LoadPrefs, AFileThatCannotBeReadReadsAsDefaults) {
  TempDir dir;
  // A folder by that name fails the read itself.
  std::filesystem::create_directory(dir.path() / "prefs.json");
  Prefs prefs = loadPrefs(dir.path());
  EXPECT_FALSE(prefs.Accepted);
  EXPECT_TRUE(prefs.Seen.empty());

  TempDir other;
  writeFile(other.path() / "prefs.json",
            R"({"accepted":true,"seen":{"abc\ud83d":true},"n":1e400})");
  EXPECT_TRUE(loadPrefs(other.path()).Accepted) << "valid JSON that nlohmann refuses";
}

TEST(LoadPrefs, AFileThatCannotBeReadWholeKeepsTheAgreement) {
  // Dismissals past the read cap, as an earlier version could write them.
  Prefs grown;
  grown.Accepted = true;
  for (int i = 0; i < 40000; ++i) grown.Seen.insert("announcement-" + std::to_string(i));
  const std::string big = prefsText(grown);
  ASSERT_GT(big.size(), 1u << 20);
  struct Case {
    const char* name;
    std::string file;
    bool accepted;
  };
  const Case cases[] = {
      {"past the size cap", big, true},
      {"cut short", big.substr(0, 5000), true},
      {"cut short, nothing accepted", "{\n \"accepted\": false,\n \"seen\": {\n  \"a", false},
      {"accepted is not the first member", R"({"seen":{"a":true},"accepted":true,)", false},
      {"accepted ends a cut file", "{\"accepted\":true", false},
      {"a longer word", "{\"accepted\":trueish,", false},
      {"accepted alone, damaged after", "{\"accepted\" : true }}", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.path() / "prefs.json", c.file);
    EXPECT_EQ(loadPrefs(dir.path()).Accepted, c.accepted) << c.name;
  }
}

TEST(AddSeen, KeepsTheNewestAndWhatTheSiteOffersWithinTheBound) {
  Prefs prefs;
  prefs.Accepted = true;
  for (std::size_t i = 0; i < kMaxSeenIds; ++i) prefs.Seen.insert("old" + std::to_string(1000 + i));
  const std::set<std::string> offered = {"old1000", "old1001", "new"};
  addSeen(prefs, "new", offered);
  ASSERT_EQ(prefs.Seen.size(), kMaxSeenIds);
  EXPECT_EQ(prefs.Seen.count("new"), 1u);
  // The stale id first in byte order went; the offered ones stay.
  EXPECT_EQ(prefs.Seen.count("old1000"), 1u);
  EXPECT_EQ(prefs.Seen.count("old1001"), 1u);
  EXPECT_EQ(prefs.Seen.count("old1002"), 0u);
  EXPECT_TRUE(prefs.Accepted);

  // A grown set shrinks to the bound; when the site offers all of them, the
  // newest id still stays.
  for (int i = 0; i < 500; ++i) prefs.Seen.insert("grown" + std::to_string(i));
  std::set<std::string> all = prefs.Seen;
  addSeen(prefs, "zz-last", all);
  EXPECT_EQ(prefs.Seen.size(), kMaxSeenIds);
  EXPECT_EQ(prefs.Seen.count("zz-last"), 1u);
  // Dismissing an id already kept changes nothing else.
  std::set<std::string> before = prefs.Seen;
  addSeen(prefs, "zz-last", {});
  EXPECT_EQ(prefs.Seen, before);
}

TEST(PrefsText, IsTheExactFileFormat) {
  struct Case {
    const char* name;
    Prefs prefs;
    std::string text;
  };
  const Case cases[] = {
      {"defaults: no seen key", {}, "{\n \"accepted\": false\n}"},
      {"accepted only", {true, {}}, "{\n \"accepted\": true\n}"},
      {"one id", {true, {"ad1"}}, "{\n \"accepted\": true,\n \"seen\": {\n  \"ad1\": true\n }\n}"},
      // Byte order puts upper case before lower case and "a10" before "a9".
      {"ids in byte order",
       {false, {"b", "a9", "a10", "Z"}},
       "{\n \"accepted\": false,\n \"seen\": {\n  \"Z\": true,\n  \"a10\": true,\n  \"a9\": "
       "true,\n  "
       "\"b\": true\n }\n}"},
      {"ids are escaped",
       {false, {"q\"\\"}},
       "{\n \"accepted\": false,\n \"seen\": {\n  \"q\\\"\\\\\": true\n }\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(prefsText(c.prefs), c.text) << c.name;
}

TEST(SavePrefs, WritesTheFileThatLoadReadsBack) {
  TempDir dir;
  // The data folder does not exist yet at the first save of a new user.
  const auto dataDir = dir.path() / "data" / "ZelvaneSurvey";
  Prefs prefs{true, {"n2", "n1"}};
  ASSERT_EQ(savePrefs(dataDir, prefs), std::nullopt);
  EXPECT_EQ(readFile(dataDir / "prefs.json"), prefsText(prefs));
  Prefs back = loadPrefs(dataDir);
  EXPECT_TRUE(back.Accepted);
  EXPECT_EQ(back.Seen, prefs.Seen);
}

TEST(SavePrefs, OverwritesADamagedFileWhole) {
  TempDir dir;
  writeFile(dir.path() / "prefs.json",
            "garbage that is much longer than the new record ...........");
  ASSERT_EQ(savePrefs(dir.path(), Prefs{true, {}}), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "prefs.json"), "{\n \"accepted\": true\n}");
}

TEST(SavePrefs, ReportsAFailureAndKeepsTheOldFile) {
  TempDir dir;
  writeFile(dir.path() / "prefs.json", "{\"accepted\":true}");
  // A folder where the temporary file should go makes the write fail.
  std::filesystem::create_directory(dir.path() / "prefs.json.tmp");
  std::filesystem::create_directory(dir.path() / "prefs.json.tmp" / "x");
  auto failure = savePrefs(dir.path(), Prefs{false, {"a"}});
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
  EXPECT_EQ(readFile(dir.path() / "prefs.json"), "{\"accepted\":true}");
}

// The print kit's ink saving: written only when chosen, read back only from
// a boolean, and kept when the other members change.
TEST(InkSavingPref, IsWrittenWhenChosenAndReadBack) {
  Prefs chosen{true, {"ad1"}, true};
  EXPECT_EQ(prefsText(chosen),
            "{\n \"accepted\": true,\n \"inkSaving\": true,\n \"seen\": {\n  \"ad1\": true\n }\n}");
  EXPECT_EQ(prefsText(Prefs{true, {}, false}), "{\n \"accepted\": true\n}");

  TempDir dir;
  ASSERT_EQ(savePrefs(dir.path(), chosen), std::nullopt);
  Prefs back = loadPrefs(dir.path());
  EXPECT_TRUE(back.InkSaving);
  EXPECT_TRUE(back.Accepted);
  EXPECT_EQ(back.Seen, chosen.Seen);

  struct Case {
    const char* name;
    const char* text;
    bool inkSaving;
  };
  const Case cases[] = {
      {"missing", R"({"accepted":true})", false},
      {"false", R"({"accepted":true,"inkSaving":false})", false},
      {"a text is not a choice", R"({"inkSaving":"true"})", false},
      {"a number is not a choice", R"({"inkSaving":1})", false},
      {"alone", R"({"inkSaving":true})", true},
  };
  for (const Case& c : cases) {
    writeFile(dir.path() / "prefs.json", c.text);
    EXPECT_EQ(loadPrefs(dir.path()).InkSaving, c.inkSaving) << c.name;
  }
}

}  // namespace
}  // namespace pelorin
