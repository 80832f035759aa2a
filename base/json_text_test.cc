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

// `depth` containers one in another around a 0: lists, or objects.
std::string nested(std::size_t depth, bool objects = false) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += objects ? "{\"a\":" : "[";
  out += "0";
  for (std::size_t i = 0; i < depth; ++i) out += objects ? "}" : "]";
  return out;
}

TEST(IsJsonText, NestingUpToTheLimitAndNoDeeper) {
  EXPECT_TRUE(isJsonText(nested(kMaxJsonDepth)));
  EXPECT_TRUE(isJsonText(nested(kMaxJsonDepth, true)));
  EXPECT_FALSE(isJsonText(nested(kMaxJsonDepth + 1)));
  // An object deep inside counts as much as an array.
  std::string mixed = nested(kMaxJsonDepth);
  mixed.replace(kMaxJsonDepth, 1, "{}");
  EXPECT_FALSE(isJsonText(mixed));
  // Refused in one pass over the text, with no recursion, at any depth.
  EXPECT_FALSE(isJsonText(nested(2000000)));
  EXPECT_FALSE(isJsonText(nested(100000, true)));
}

TEST(JsonShape, CountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth, containers;
  };
  const Case cases[] = {
      {"1", 0, 0},
      {"[[],{}]", 2, 3},
      {R"({"a[{":"]]}\"[[["})", 1, 1},
      {R"([{"x":[1,[2]]},[]])", 4, 5},
      // Text after the first value counts too: a site document is judged whole.
      {"{} [[[", 3, 4},
  };
  for (const Case& c : cases) {
    const JsonShape shape = jsonShape(c.text);
    EXPECT_EQ(shape.depth, c.depth) << c.text;
    EXPECT_EQ(shape.containers, c.containers) << c.text;
  }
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

TEST(ParseJsonText, RefusesTextsThatWouldBuildTooManyValues) {
  auto emptyObjects = [](std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += i ? ",{}" : "{}";
    return out + "]";
  };
  // The outer list counts as one.
  EXPECT_TRUE(parseJsonText(emptyObjects(kMaxJsonContainers - 1)).is_array());
  EXPECT_TRUE(parseJsonText(emptyObjects(kMaxJsonContainers)).is_discarded());
}

}  // namespace
}  // namespace pelorin
