#include "service/page.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

TEST(FillPage, TheRoomValueIsNullUnlessGivenAndSafeInsideAScript) {
  PageValues values;
  values.token = "t0ken";
  const std::string page = "var ROOM = __ROOM__; var DATA = __DATA__; var T = \"__TOKEN__\";";
  struct Case {
    std::optional<std::string> room;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, R"(var ROOM = null; var DATA = {"a":1}; var T = "t0ken";)"},
      {R"({"token":"t0ken","job":"j1"})",
       R"(var ROOM = {"token":"t0ken","job":"j1"}; var DATA = {"a":1}; var T = "t0ken";)"},
      // A value never ends the script it sits in, and is not filled again.
      {"{\"record\":{\"n\":\"</script>__TOKEN__ \u2028\"}}",
       "var ROOM = {\"record\":{\"n\":\"\\u003c/script>__TOKEN__ \\u2028\"}}; var DATA = "
       "{\"a\":1}; var T = \"t0ken\";"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillPage(page, values, std::string(R"({"a":1})"), std::nullopt, c.room), c.expected);
  }
}

}  // namespace
}  // namespace pelorin
