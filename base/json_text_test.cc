#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

TEST(IsJsonText, AcceptsEveryJsonTextAndNothingElse) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      // What the pages may send and nlohmann refuses.
      {R"({"id":"","data":{"kind":"survey","title":"abc\ud83d"}})", true},
      {R"("\udc00 alone, \ud83d\ude00 paired, \uDBFF at the end\uD800")", true},
      {"1e400", true},
      {"-1E-400", true},
      {"[123456789012345678901234567890123456789012345678901234567890]", true},
      {" {\"a\" : [true, false, null, 0, -0.5, \"\xd7\xa9\"]}\r\n", true},
      {"{}", true},
      {"[[],{}]", true},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", true},
      // Not JSON.
      {"", false},
      {"  ", false},
      {"{\"a\":1} x", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"{\"a\"}", false},
      {"{,}", false},
      {"{\"a\":1 \"b\":2}", false},
      {"[1 2]", false},
      {"{1:2}", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"\"\\u12\"", false},
      {"\"\\x\"", false},
      {"\"tab\there\"", false},
      {"\"\xed\xa0\x80\"", false},  // a surrogate written in UTF-8
      {"\"\xc0\xaf\"", false},      // an overlong form
      {"\"\xff\"", false},
      {"NaN", false},
      {"[1]]", false},
      {"{\"a\":[}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isJsonText(c.text), c.valid) << c.text;
}

TEST(IsJsonText, AnyDepthWithoutRecursion) {
  std::string deep = std::string(2000000, '[') + std::string(2000000, ']');
  EXPECT_TRUE(isJsonText(deep));
  deep.pop_back();
  EXPECT_FALSE(isJsonText(deep));
}

TEST(ParseJsonText, ReadsWhatNlohmannRefuses) {
  nlohmann::json value = parseJsonText(R"({"title":"abc\ud83d","n":1e400,"p":"\ud83d\ude00"})");
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value["title"], "abc\xef\xbf\xbd");  // U+FFFD
  EXPECT_EQ(value["n"], 0);
  EXPECT_EQ(value["p"], "\xf0\x9f\x98\x80");  // the pair is kept
  EXPECT_EQ(parseJsonText(R"({"a":[1,2]})")["a"][1], 2);
  EXPECT_TRUE(parseJsonText("{\"a\":").is_discarded());
}

}  // namespace
}  // namespace pelorin
