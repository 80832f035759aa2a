#include "docx/zip.h"

#include <gtest/gtest.h>

#include <random>

#include "docx/test_tools.h"

namespace pelorin {
namespace {

using testing_docx::Package;
using testing_docx::TempDir;

TEST(ZipWriter, EntriesComeBackByteForByteThroughUnzip) {
  std::mt19937 rng(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "<w:p>שורה " + std::to_string(i) + "</w:p>";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"empty.txt", ""},    {"one.txt", "x"},          {"folder/text.txt", text},
      {"noise.bin", noise}, {"שם בעברית.txt", "שלום"},
  };
  ZipWriter zip;
  for (const auto& [name, data] : entries) ASSERT_EQ(zip.add(name, data), std::nullopt) << name;
  std::string bytes;
  ASSERT_EQ(zip.finish(bytes), std::nullopt);
  EXPECT_LT(bytes.size(), text.size() / 4 + noise.size() + 2000) << "text is compressed";

  TempDir dir;
  Package pkg(dir, bytes, "archive.zip");
  pkg.expectReadable();
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.first);
  EXPECT_EQ(pkg.entries(), names) << "UTF-8 names, in the order added";
  for (const auto& [name, data] : entries) EXPECT_EQ(pkg.part(name), data) << name;
}

TEST(ZipWriter, EmptyArchiveAndASpentWriter) {
  ZipWriter zip;
  std::string bytes;
  ASSERT_EQ(zip.finish(bytes), std::nullopt);
  EXPECT_EQ(bytes.size(), 22u) << "the end record alone";
  EXPECT_TRUE(zip.add("late.txt", "x").has_value());
  std::string again;
  EXPECT_TRUE(zip.finish(again).has_value());
  EXPECT_TRUE(again.empty());
}

}  // namespace
}  // namespace pelorin
