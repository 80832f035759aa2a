#include <gtest/gtest.h>

#include "platform/files.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(MoveNoReplace, MovesOnlyToAFreeName) {
  testing::TempDir dir;
  fs::path from = dir.path() / "kit.pdf.part.pdf";
  fs::path to = dir.path() / "kit.pdf";
  writeFile(from, "new");
  std::string error;

  writeFile(to, "mine");
  EXPECT_EQ(moveNoReplace(from, to, &error), MoveResult::kTaken);
  EXPECT_EQ(readFile(to), "mine") << "a file under the name is never replaced";
  EXPECT_EQ(readFile(from), "new");

  // A dangling link takes the name too.
  fs::remove(to);
  fs::create_symlink(dir.path() / "nowhere", to);
  EXPECT_EQ(moveNoReplace(from, to, &error), MoveResult::kTaken);
  fs::remove(to);

  EXPECT_EQ(moveNoReplace(from, to, &error), MoveResult::kMoved);
  EXPECT_EQ(readFile(to), "new");
  EXPECT_FALSE(fs::exists(from));

  error.clear();
  EXPECT_EQ(moveNoReplace(from, dir.path() / "other.pdf", &error), MoveResult::kFailed);
  EXPECT_NE(error.find("kit.pdf.part.pdf"), std::string::npos) << error;
}

}  // namespace
}  // namespace pelorin::platform
