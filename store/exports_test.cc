/*
 * Exercises writeNewOutput: numbering past taken names without touching existing files, twelve
 * threads racing for one name each getting a distinct file holding their own bytes, and a missing
 * folder giving kWriteFailed with system text.
 */
#include "store/exports.h"

#include <gtest/gtest.h>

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

TEST(WriteNewOutput, CountsPastTakenNamesAndNeverOverwrites) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "Game.survey", "old");
  testing::writeFile(dir.path() / "Game (3).survey", "old 3");

  // Game.survey is taken and Game (2).survey is free, so the first write gets (2); the next skips
  // the existing (3) and lands on (4).
  auto second = writeNewOutput(dir.path(), "Game", ".survey", "a");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), dir.path() / "Game (2).survey");
  auto fourth = writeNewOutput(dir.path(), "Game", ".survey", "b");
  ASSERT_TRUE(fourth.ok());
  EXPECT_EQ(fourth.value(), dir.path() / "Game (4).survey");
  EXPECT_EQ(readFile(dir.path() / "Game.survey"), "old");
  EXPECT_EQ(readFile(dir.path() / "Game (3).survey"), "old 3");
  EXPECT_EQ(readFile(fourth.value()), "b");
}

TEST(WriteNewOutput, WritersAtOnceGetAFileEach) {
  testing::TempDir dir;
  constexpr int kWriters = 12;
  std::vector<std::string> paths(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      // Each writer's 200000 bytes are all one letter, 'a' + i, so a file holding another writer's
      // bytes or a mix fails the read-back below.
      auto result = writeNewOutput(dir.path(), "Same", ".html", std::string(200000, 'a' + i));
      if (result.ok()) paths[i] = result.value().string();
    });
  }
  for (auto& t : threads) t.join();
  // Equal paths collapse in the set, so a size of twelve means no two writers were given the same
  // path.
  std::set<std::string> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) {
    ASSERT_FALSE(paths[i].empty()) << i;
    EXPECT_EQ(readFile(paths[i]), std::string(200000, 'a' + i)) << paths[i];
  }
}

TEST(WriteNewOutput, AFolderThatIsNotThereIsAWriteFailure) {
  testing::TempDir dir;
  auto result = writeNewOutput(dir.path() / "missing", "x", ".html", "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().kind, StoreFailure::Kind::kWriteFailed);
  EXPECT_FALSE(result.failure().systemText.empty());
}

}  // namespace
}  // namespace pelorin
