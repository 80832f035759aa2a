/*
 * Checks that a failed draft write reports kWriteFailed with the system's text naming the path,
 * and that reading gives "null" for missing, cut, empty or doubled values.
 */
#include "store/draft.h"

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

using testing::writeFile;

class Draft : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  const std::filesystem::path data_ = temp_.path();
};

TEST_F(Draft, WriteFailureCarriesTheSystemsText) {
  writeFile(data_ / "blocked", "");
  StoreStatus failure = writeDraft(data_ / "blocked", "{}");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, StoreFailure::Kind::kWriteFailed);
  EXPECT_NE(failure->systemText.find("blocked"), std::string::npos) << failure->systemText;
  EXPECT_FALSE(writeDraft(data_, "[1, 2]"));
  EXPECT_EQ(readDraft(data_), "[1, 2]");
}

TEST_F(Draft, ReadDraftGivesNullForMissingOrDamagedFiles) {
  EXPECT_EQ(readDraft(data_), "null");
  writeFile(data_ / "draft.json", "{\"id\":\"\",\"data\":{\"title\":");
  EXPECT_EQ(readDraft(data_), "null");
  writeFile(data_ / "draft.json", "");
  EXPECT_EQ(readDraft(data_), "null");
  // Two values in a row are not one JSON value, so the whole file counts as damaged.
  writeFile(data_ / "draft.json", "{} {}");
  EXPECT_EQ(readDraft(data_), "null");
  // A file edited by hand may carry a byte order mark and line breaks.
  writeFile(data_ / "draft.json", "\xEF\xBB\xBF{\"a\":1}\r\n");
  EXPECT_EQ(readDraft(data_), "{\"a\":1}");
}

}  // namespace
}  // namespace pelorin
