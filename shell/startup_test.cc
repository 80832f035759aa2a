#include "shell/startup.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ParseInstancePage, FindsOnlyThisProgramAndReadsItsMarks) {
  struct Case {
    const char* name;
    std::string page;
    bool found;
    std::string version, token;
  };
  const Case cases[] = {
      {"editor page",
       R"(<html data-app="ZelvaneSurvey" data-version="1.0.0"><script>var TOKEN = "0a9f";</script>)",
       true, "1.0.0", "0a9f"},
      {"other program", R"(<html data-app="Other" data-version="1.0.0">)", false, "", ""},
      {"case differs", R"(<html data-app="zelvanesurvey" data-version="1.0.0">)", false, "", ""},
      {"no mark at all", "<html>hello</html>", false, "", ""},
      {"empty reply", "", false, "", ""},
      {"no token: found with an empty token",
       R"(<html data-app="ZelvaneSurvey" data-version="0.9">)", true, "0.9", ""},
      {"no version", R"(<html data-app="ZelvaneSurvey"> var TOKEN = "ab")", true, "", "ab"},
      // The first mark that matches the pattern counts, not the first text.
      {"first well-formed mark",
       R"(data-app="" data-app="Zelvane-Survey" data-app="ZelvaneSurvey" data-app="Other")", true,
       "", ""},
      {"first app mark decides", R"(data-app="Other" data-app="ZelvaneSurvey")", false, "", ""},
      {"upper-case hex is not a token",
       R"(data-app="ZelvaneSurvey" var TOKEN = "ABCD"; var TOKEN = "abcd";)", true, "", "abcd"},
      {"unterminated version", R"(data-app="ZelvaneSurvey" data-version="1.0.0 data-version="2.0")",
       true, "2.0", ""},
  };
  for (const Case& c : cases) {
    InstanceInfo info = parseInstancePage(c.page);
    EXPECT_EQ(info.found, c.found) << c.name;
    EXPECT_EQ(info.version, c.version) << c.name;
    EXPECT_EQ(info.token, c.token) << c.name;
  }
}

TEST(Running, NothingListeningIsNotFound) {
  // Port 1 on the loopback address refuses at once on a normal machine.
  InstanceInfo info = running("127.0.0.1:1");
  EXPECT_FALSE(info.found);
}

}  // namespace
}  // namespace pelorin
