#include "store/safe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

using testing::readFile;

class TempFolder : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

void touch(const fs::path& path, std::string_view text = "") { testing::writeFile(path, text); }

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

struct NameCase {
  std::string title;
  std::string stem;
};

TEST(SafeName, CleansTitlesIntoStems) {
  const std::string alef60 = repeat("א", 60);
  const NameCase cases[] = {
      {"a/b\\c", "a b c"},
      {"word:word", "word word"},
      {"a\tb", "a b"},
      {"a<>|\"?*b", "a b"},
      {"a\x01\x1f"
       "b",
       "a b"},
      {"   two   words  ", "two words"},
      {"a\u00a0\u00a0b\u3000c\u2009d", "a b c d"},
      {"\u2003title\u0085", "title"},
      {"...", "Pelorin"},
      {"?*", "Pelorin"},
      {"", "Pelorin"},
      {" \t ", "Pelorin"},
      {"Title...", "Title"},
      {"end. . ", "end"},
      {"a / .", "a"},
      {".hidden", ".hidden"},
      {"ab\xff"
       "cd",
       "ab\uFFFDcd"},
      {repeat("א", 70), alef60},
      {alef60, alef60},
      {"🎲" + repeat("b", 70), "🎲" + repeat("b", 59)},
      // The cut is final: a stem cut after a space keeps it.
      {repeat("a", 59) + " b c", repeat("a", 59) + " "},
      // DEL and the C1 controls are controls too.
      {"a\x7f"
       "b\u0085\u0080\u009fc",
       "a b c"},
      // Marks that reorder what is shown are left out without a space.
      {"abc\u202egpj.exe", "abcgpj.exe"},
      {"\u202a\u202b\u202c\u202dx\u2066\u2067\u2068\u2069y\u200e\u200fz\u061c", "xyz"},
      {"\u202e", "Pelorin"},
      {"שם\u200f משחק", "שם משחק"},
      // Windows device names, alone or before a full stop, in any case.
      {"CON", "CON_"},
      {"nul", "nul_"},
      {"Aux", "Aux_"},
      {"prn.", "prn_"},
      {"COM1", "COM1_"},
      {"lpt9", "lpt9_"},
      {"COM0", "COM0_"},
      {"com\u00b9", "com\u00b9_"},
      {"aux.txt", "aux_.txt"},
      {"CON .tar.gz", "CON_ .tar.gz"},
      {" nul ", "nul_"},
      {"con\u202e", "con_"},
      // Not device names.
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"COM", "COM"},
      {"x.aux", "x.aux"},
      {"my con", "my con"},
      {"\u05d0CON", "\u05d0CON"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(safeName(c.title, "Pelorin"), c.stem);
  }
  // The fallback is given back as it is.
  EXPECT_EQ(safeName("///", "a/b."), "a/b.");
}

using FreePath = TempFolder;

TEST_F(FreePath, SkipsTakenNames) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "X.survey"},
      {{"X.survey"}, "X (2).survey"},
      {{"X.survey", "X (2).survey"}, "X (3).survey"},
      {{"X (2).survey"}, "X.survey"},
      {{"X.survey", "X (3).survey"}, "X (2).survey"},
  };
  int round = 0;
  for (const Case& c : cases) {
    fs::path folder = dir_ / std::to_string(++round);
    fs::create_directory(folder);
    for (const std::string& name : c.present) touch(folder / name);
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(freePath(folder, "X", ".survey"), folder / c.expected);
  }
}

TEST_F(FreePath, FoldersAndDanglingLinksAreTaken) {
  fs::create_directory(dir_ / "X.pdf");
  fs::create_symlink(dir_ / "nowhere", dir_ / "X (2).pdf");
  EXPECT_EQ(freePath(dir_, "X", ".pdf"), dir_ / "X (3).pdf");
}

TEST_F(FreePath, GivesUpWhenLookupsKeepFailing) {
  // A folder that is a file fails every lookup with "not a directory",
  // which says nothing about whether a name is free.
  touch(dir_ / "out");
  EXPECT_EQ(freePath(dir_ / "out", "X", ".pdf"), std::nullopt);
}

TEST_F(FreePath, MissingFolderHasEveryNameFree) {
  EXPECT_EQ(freePath(dir_ / "later", "X", ".docx"), dir_ / "later" / "X.docx");
}

using WriteFileSafe = TempFolder;

TEST_F(WriteFileSafe, CreatesMissingFolders) {
  fs::path path = dir_ / "a" / "b" / "draft.json";
  ASSERT_EQ(writeFileSafe(path, "{}"), std::nullopt);
  EXPECT_EQ(readFile(path), "{}");
  EXPECT_EQ(fs::status(dir_ / "a" / "b").permissions() & fs::perms::owner_all,
            fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(dir_ / "a" / "b" / "draft.json.tmp"));
}

TEST_F(WriteFileSafe, ReplacesTheWholeFile) {
  fs::path path = dir_ / "prefs.json";
  ASSERT_EQ(writeFileSafe(path, std::string(10000, 'x')), std::nullopt);
  ASSERT_EQ(writeFileSafe(path, "short"), std::nullopt);
  EXPECT_EQ(readFile(path), "short");
  ASSERT_EQ(writeFileSafe(path, ""), std::nullopt);
  EXPECT_EQ(readFile(path), "");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WriteFileSafe, OverwritesALeftoverTemporaryFile) {
  fs::path path = dir_ / "draft.json";
  touch(dir_ / "draft.json.tmp", "half a dra");
  ASSERT_EQ(writeFileSafe(path, "whole"), std::nullopt);
  EXPECT_EQ(readFile(path), "whole");
  EXPECT_FALSE(fs::exists(dir_ / "draft.json.tmp"));
}

TEST_F(WriteFileSafe, LinkInPlaceOfTheTemporaryFileIsNotFollowed) {
  touch(dir_ / "victim", "keep");
  fs::create_symlink(dir_ / "victim", dir_ / "draft.json.tmp");
  ASSERT_EQ(writeFileSafe(dir_ / "draft.json", "new"), std::nullopt);
  EXPECT_EQ(readFile(dir_ / "victim"), "keep");
  EXPECT_EQ(readFile(dir_ / "draft.json"), "new");
}

TEST_F(WriteFileSafe, FailuresLeaveTheOldFileWholeAndSayWhy) {
  fs::path path = dir_ / "draft.json";
  ASSERT_EQ(writeFileSafe(path, "old content"), std::nullopt);
  // The temporary file cannot be made where a folder with files stands.
  fs::create_directory(dir_ / "draft.json.tmp");
  touch(dir_ / "draft.json.tmp" / "inside");
  std::optional<std::string> error = writeFileSafe(path, "new content");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("draft.json.tmp"), std::string::npos) << *error;
  EXPECT_EQ(readFile(path), "old content");

  // A folder that cannot be made: its parent is a file.
  touch(dir_ / "file");
  error = writeFileSafe(dir_ / "file" / "sub" / "x.json", "{}");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("file"), std::string::npos) << *error;

  // The target itself is a folder: the rename fails and no temporary is left.
  fs::create_directories(dir_ / "saved.json" / "x");
  error = writeFileSafe(dir_ / "saved.json", "{}");
  ASSERT_TRUE(error);
  EXPECT_FALSE(fs::exists(dir_ / "saved.json.tmp"));
}

TEST_F(WriteFileSafe, ConcurrentWritesOfOnePathEndWithOneWholeVersion) {
  fs::path path = dir_ / "draft.json";
  constexpr int kThreads = 6;
  constexpr int kRounds = 15;
  std::vector<std::string> versions;
  for (int t = 0; t < kThreads; ++t) versions.push_back(std::string(200000 + t * 1000, 'a' + t));
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        if (auto error = writeFileSafe(path, versions[t])) errors[t] = *error;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  std::string content = readFile(path);
  EXPECT_NE(std::find(versions.begin(), versions.end(), content), versions.end())
      << "size " << content.size();
  EXPECT_FALSE(fs::exists(dir_ / "draft.json.tmp"));
}

TEST_F(WriteFileSafe, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
  touch(dir_ / "draft.json.tmp", "half a dra");
  touch(dir_ / "0123456789abcdef0123.json.tmp", "{\"ti");
  fs::create_symlink(dir_ / "victim", dir_ / "prefs.json.tmp");
  touch(dir_ / "victim", "keep");
  touch(dir_ / "draft.json", "{}");
  touch(dir_ / "notes.tmp", "not ours");
  fs::create_directory(dir_ / "folder.json.tmp");
  removeLeftoverTemps(dir_);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"victim", "draft.json", "notes.tmp", "folder.json.tmp"}));
  EXPECT_EQ(readFile(dir_ / "victim"), "keep");
  removeLeftoverTemps(dir_ / "missing");  // no folder: nothing to do
}

TEST(NewID, MakesDistinctWellFormedIds) {
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    std::string id = newID();
    EXPECT_TRUE(isID(id)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
}

TEST(IsID, AcceptsExactlyTwentyLowerCaseHexDigits) {
  const std::pair<std::string, bool> cases[] = {
      {"0123456789abcdef0123", true},
      {"0123456789abcdeF0123", false},
      {"0123456789abcdef012", false},
      {"0123456789abcdef01234", false},
      {" 0123456789abcdef012", false},
      {"0123456789abcdef012\n", false},
      {"0123456789abcdefg123", false},
      {"../23456789abcdef0123", false},
      {"", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(isID(id), valid) << id;
  EXPECT_FALSE(isID(std::string_view("0123456789abcdef012\0", 20)));
}

using WriteNewFile = TempFolder;

TEST_F(WriteNewFile, TakesTheFreeNameAndNeverWritesOverAFile) {
  touch(dir_ / "X (2).docx", "kept");
  const struct {
    const char* stem;
    const char* file;
  } cases[] = {{"X", "X.docx"}, {"X", "X (3).docx"}, {"X", "X (4).docx"}, {"ערב", "ערב.docx"}};
  for (const auto& c : cases) {
    StoreResult<fs::path> written =
        writeNewFile(dir_, c.stem, ".docx", std::string("bytes of ") + c.file);
    ASSERT_TRUE(written.ok()) << written.failure().systemText;
    EXPECT_EQ(written.value(), dir_ / c.file);
    EXPECT_EQ(readFile(written.value()), std::string("bytes of ") + c.file);
  }
  EXPECT_EQ(readFile(dir_ / "X (2).docx"), "kept");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  EXPECT_EQ(left,
            (std::set<std::string>{"X.docx", "X (2).docx", "X (3).docx", "X (4).docx", "ערב.docx"}))
      << "no temporary file is left";
}

TEST_F(WriteNewFile, PlacingMovesAWholeFileToTheFreeNameOrRemovesIt) {
  touch(dir_ / "X.pdf", "kept");
  fs::create_symlink(dir_ / "nowhere", dir_ / "X (2).pdf");
  fs::path temp = dir_ / tempFileName();
  touch(temp, "%PDF-");
  StoreResult<fs::path> placed = placeNewFile(dir_, "X", ".pdf", temp);
  ASSERT_TRUE(placed.ok()) << placed.failure().systemText;
  EXPECT_EQ(placed.value(), dir_ / "X (3).pdf");
  EXPECT_EQ(readFile(dir_ / "X (3).pdf"), "%PDF-");
  EXPECT_EQ(readFile(dir_ / "X.pdf"), "kept");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere")) << "a link at a name is never followed";

  // A move that cannot be made leaves neither the file nor its name taken.
  temp = dir_ / tempFileName();
  touch(temp, "x");
  placed = placeNewFile(dir_ / "missing", "Y", ".pdf", temp);
  EXPECT_FALSE(placed.ok());
  EXPECT_FALSE(fs::exists(temp));
}

TEST(TempFileName, IsHiddenRandomAndKnownByItsShape) {
  std::string a = tempFileName(), b = tempFileName();
  EXPECT_NE(a, b);
  EXPECT_TRUE(isTempFileName(a)) << a;
  EXPECT_EQ(a.rfind(".pelorin-", 0), 0u) << a;
  for (const char* other : {".pelorin-0123456789abcdef0123.tmp.pdf", ".pelorin-0123.tmp",
                            "pelorin-0123456789abcdef0123.tmp", ".pelorin-0123456789ABCDEF0123.tmp",
                            "X.docx", ".pelorin-.tmp", "draft.json.tmp"}) {
    EXPECT_FALSE(isTempFileName(other)) << other;
  }
}

TEST_F(WriteNewFile, LeftoversInTheOutputFolderAreRemovedAndNothingElse) {
  touch(dir_ / ".pelorin-0123456789abcdef0123.tmp", "PK half a zip");
  fs::create_symlink(dir_ / "victim", dir_ / ".pelorin-aaaaaaaaaaaaaaaaaaaa.tmp");
  touch(dir_ / "victim", "keep");
  touch(dir_ / "X.docx", "mine");
  touch(dir_ / ".pelorin-0123.tmp", "not ours");
  touch(dir_ / "X.pdf.part.pdf", "not ours");
  fs::create_directory(dir_ / ".pelorin-bbbbbbbbbbbbbbbbbbbb.tmp");
  removeOutputLeftovers(dir_);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"victim", "X.docx", ".pelorin-0123.tmp", "X.pdf.part.pdf",
                                         ".pelorin-bbbbbbbbbbbbbbbbbbbb.tmp"}));
  EXPECT_EQ(readFile(dir_ / "victim"), "keep");
  removeOutputLeftovers(dir_ / "missing");
}

TEST_F(WriteNewFile, WritersOfOneNameAtOnceEachGetAFileOfTheirOwn) {
  constexpr int kThreads = 8;
  std::vector<std::string> contents, paths(kThreads), errors(kThreads);
  for (int t = 0; t < kThreads; ++t) contents.push_back(std::string(100000, 'a' + t));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      StoreResult<fs::path> written = writeNewFile(dir_, "same", ".docx", contents[t]);
      if (written.ok()) {
        paths[t] = written.value().string();
      } else {
        errors[t] = written.failure().systemText;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), std::size_t{kThreads});
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(readFile(paths[t]), contents[t]) << paths[t];
}

TEST_F(WriteNewFile, FailuresSayWhyAndLeaveNothing) {
  touch(dir_ / "file");
  StoreResult<fs::path> written = writeNewFile(dir_ / "file", "X", ".docx", "bytes");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.failure().kind, StoreFailure::Kind::kWriteFailed);
  EXPECT_NE(written.failure().systemText.find("file"), std::string::npos)
      << written.failure().systemText;
  written = writeNewFile(dir_ / "missing", "X", ".docx", "bytes");
  ASSERT_FALSE(written.ok());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace pelorin
