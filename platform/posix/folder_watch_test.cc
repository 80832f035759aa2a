#include "platform/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderMark, MovesWithEveryChangeOfAnEntryAndOnlyThen) {
  testing::TempDir dir;
  const fs::path d = dir.path() / "watched";
  fs::create_directory(d);
  testing::writeFile(d / "a.json", "{}");
  testing::writeFile(dir.path() / "outside.json", "{}");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a new file", [&] { testing::writeFile(d / "b.json", "{}"); }},
      {"written in place",
       [&] {
         std::ofstream out(d / "a.json", std::ios::binary | std::ios::in | std::ios::out);
         out << "[]";
       }},
      {"renamed over another", [&] { fs::rename(d / "b.json", d / "a.json"); }},
      {"moved in from outside", [&] { fs::rename(dir.path() / "outside.json", d / "c.json"); }},
      {"its mode changed", [&] { ::chmod((d / "c.json").c_str(), 0600); }},
      {"a folder made", [&] { fs::create_directory(d / "sub"); }},
      {"removed", [&] { fs::remove(d / "c.json"); }},
  };
  std::optional<std::uint64_t> mark = folderMark(d);
  ASSERT_TRUE(mark);
  std::set<std::uint64_t> seen = {*mark};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(folderMark(d), mark) << "nothing changed yet";
    c.change();
    mark = folderMark(d);
    ASSERT_TRUE(mark);
    EXPECT_TRUE(seen.insert(*mark).second) << "a mark came again";
  }
  // A change beside the folder, or in a folder inside it, is none of its own.
  testing::writeFile(dir.path() / "beside.json", "{}");
  testing::writeFile(d / "sub" / "deep.json", "{}");
  EXPECT_EQ(folderMark(d), mark);
}

TEST(FolderMark, AFolderMadeAgainIsWatchedUnderANewMark) {
  testing::TempDir dir;
  const fs::path d = dir.path() / "watched";
  EXPECT_FALSE(folderMark(d)) << "a missing folder cannot be watched";
  fs::create_directory(d);
  std::optional<std::uint64_t> first = folderMark(d);
  ASSERT_TRUE(first);
  fs::remove_all(d);
  EXPECT_FALSE(folderMark(d));
  fs::create_directory(d);
  std::optional<std::uint64_t> again = folderMark(d);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(folderMark(d), again);
}

}  // namespace
}  // namespace pelorin::platform
