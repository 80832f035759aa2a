#include "base/json_span.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_text.h"

namespace pelorin {
namespace {

struct ValueCase {
  std::string body;
  std::optional<std::string> value;  // none: the body is refused
};

TEST(FirstJsonValue, FindsTheFirstValueOrRefuses) {
  const ValueCase cases[] = {
      {" \r\n\t{\"a\" : [1, 2]} \n", "{\"a\" : [1, 2]}"},
      {"{\"a\":1} trailing words", "{\"a\":1}"},
      {"{\"a\":1}}", "{\"a\":1}"},
      {"[1,2]x", "[1,2]"},
      {"{\"s\":\"}]\\\"{[\"}rest", "{\"s\":\"}]\\\"{[\"}"},
      {"\"a\\\"b\"c", "\"a\\\"b\""},
      {"1.50", "1.50"},
      {"-0.5e+3,", "-0.5e+3"},
      {"123abc", "123"},
      {"true false", "true"},
      {"null", "null"},
      {"\"\\u05d0\"", "\"\\u05d0\""},
      {"", std::nullopt},
      {" \n ", std::nullopt},
      {"{\"a\":1", std::nullopt},
      {"{\"a\":1,", std::nullopt},
      {"[1, 2", std::nullopt},
      {"\"abc", std::nullopt},
      {"tru", std::nullopt},
      {"nul", std::nullopt},
      {"1.", std::nullopt},
      {"-", std::nullopt},
      {"1e+", std::nullopt},
      {"{\"a\":}", std::nullopt},
      {"[1,]", std::nullopt},
      {"[}", std::nullopt},
      {"{'a':1}", std::nullopt},
      {"{\"a\":01}", std::nullopt},
      {"\"\xff\"", std::nullopt},
      {"<html>", std::nullopt},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.body);
    std::optional<std::string_view> value = firstJsonValue(c.body);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

TEST(FirstJsonValue, DeepNestingNeitherOverflowsNorPasses) {
  std::string deep(200000, '[');
  EXPECT_FALSE(firstJsonValue(deep));
  // Whole, but nested past the limit that every reader of JSON keeps.
  deep += std::string(200000, ']');
  EXPECT_FALSE(firstJsonValue(deep));
  const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const std::string body = atLimit + " more";
  std::optional<std::string_view> value = firstJsonValue(body);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, atLimit);
}

struct MemberCase {
  std::string object;
  std::string key;
  std::optional<std::string> text;
};

TEST(MemberText, GivesTheRawTextOfATopLevelMember) {
  const MemberCase cases[] = {
      {"{\"id\":\"x\",\"data\":{\"b\" : [1, 2],\"a\":1.50}}", "data",
       "{\"b\" : [1, 2],\"a\":1.50}"},
      {"{ \"data\" :\n null }", "data", "null"},
      {"{\"data\":-1.50e2}", "data", "-1.50e2"},
      {"{\"data\":\"\\u0041\\\"\"}", "data", "\"\\u0041\\\"\""},
      {"{\"k\":1,\"k\":[2]}", "k", "[2]"},
      {"{\"d\\u0061ta\":true}", "data", "true"},
      {"{\"data\\\\\":true}", "data\\", "true"},
      {"{\"a\":\"data\",\"b\":1}", "data", std::nullopt},
      {"{\"x\":{\"data\":1}}", "data", std::nullopt},
      {"{\"DATA\":1}", "data", std::nullopt},
      {"{}", "data", std::nullopt},
      {"[{\"data\":1}]", "data", std::nullopt},
      {"\"data\"", "data", std::nullopt},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.object);
    std::optional<std::string_view> text = memberText(c.object, c.key);
    ASSERT_EQ(text.has_value(), c.text.has_value());
    if (text) {
      EXPECT_EQ(*text, *c.text);
    }
  }
}

TEST(TrimJsonSpace, DropsJsonSpaceAndAByteOrderMark) {
  EXPECT_EQ(trimJsonSpace(" \t\r\n{}\n "), "{}");
  EXPECT_EQ(trimJsonSpace("\xEF\xBB\xBF\n[1]"), "[1]");
  // Only the four JSON spaces: a no-break space belongs to the text.
  EXPECT_EQ(trimJsonSpace("\xC2\xA0\"a\"\f"), "\xC2\xA0\"a\"\f");
}

struct TextCase {
  nlohmann::json value;
  std::optional<std::string> text;
};

TEST(TextMember, ReadsTextsAndRefusesOtherShapes) {
  const TextCase cases[] = {
      {{{"id", "abc"}}, "abc"},
      {nlohmann::json::object(), ""},
      {{{"id", nullptr}}, ""},
      {{{"other", 1}}, ""},
      {nullptr, ""},
      {{{"id", 5}}, std::nullopt},
      {{{"id", {1}}}, std::nullopt},
      {nlohmann::json::array({1}), std::nullopt},
      {"id", std::nullopt},
      {3, std::nullopt},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(textMember(c.value, "id"), c.text);
  }
}

}  // namespace
}  // namespace pelorin
