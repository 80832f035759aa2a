#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin::platform {
namespace {

TEST(FileArgument, TheFirstArgumentThatIsNoSwitch) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the program's name
    std::optional<std::string> file;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, std::nullopt},
      {"one file", {"/tmp/משחק חנוכה.survey"}, "/tmp/משחק חנוכה.survey"},
      {"switches before it", {"--new-window", "-x", "a.survey"}, "a.survey"},
      {"switches only", {"--no-sandbox", "-"}, std::nullopt},
      {"an empty argument is passed over", {"", "b.survey"}, "b.survey"},
      {"only the first file", {"a.survey", "b.survey"}, "a.survey"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"pelorin"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::optional<std::filesystem::path> got =
        fileArgument(static_cast<int>(storage.size()), argv.data());
    ASSERT_EQ(got.has_value(), c.file.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->string(), *c.file) << c.what;
    }
  }
}

}  // namespace
}  // namespace pelorin::platform
