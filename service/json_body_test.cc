#include "service/json_body.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

ApiRequest post(std::string_view body) { return {"POST", body, false}; }

TEST(ReadJsonValue, ValueCutByTheSizeCapIsRefused) {
  ApiRequest request = post("{\"a\":1}");
  request.bodyTooLarge = true;
  EXPECT_FALSE(readJsonValue(request));
  EXPECT_FALSE(readJson(request));
}

TEST(ReadJson, ParsesOnlyTheFirstValue) {
  std::optional<nlohmann::json> value = readJson(post(" {\"a\":\"\\u05d0\"} {\"b\":2}"));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, nlohmann::json({{"a", "א"}}));
  EXPECT_FALSE(readJson(post("{\"a\":")));
}

struct RecordCase {
  std::string body;
  std::optional<std::string> id;  // none: a wrong shape
};

TEST(RecordText, ReadsOneTextMemberOfABody) {
  const RecordCase cases[] = {
      {"{\"id\":\"abc\",\"data\":[1,2]}", "abc"},
      {"{\"data\":{\"id\":5}}", ""},
      {"{\"id\":null}", ""},
      {"null", ""},
      {"{\"id\":\"\\u05d0\"}", "\xD7\x90"},
      {"{\"id\":5}", std::nullopt},
      {"{\"id\":[\"abc\"]}", std::nullopt},
      {"[\"abc\"]", std::nullopt},
      {"\"abc\"", std::nullopt},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(recordText(c.body, "id"), c.id);
  }
}

struct JobCase {
  std::string body;
  bool read;  // false: a wrong shape
  std::string data;
  std::optional<std::vector<std::string>> parts;
};

TEST(ReadJobRequest, TakesDataAsSentAndAListOfTexts) {
  using Parts = std::vector<std::string>;
  const JobCase cases[] = {
      {"{\"data\":{\"a\": [1]},\"parts\":[\"board\",\"cards\"]}", true, "{\"a\": [1]}",
       Parts{"board", "cards"}},
      {"{\"data\":5}", true, "5", std::nullopt},
      {"{\"parts\":null}", true, "null", std::nullopt},
      {"{\"parts\":[]}", true, "null", Parts{}},
      {"null", true, "null", std::nullopt},
      // A lone surrogate is kept as the replacement sign, never refused.
      {"{\"parts\":[\"\\ud800\"]}", true, "null", Parts{"\xEF\xBF\xBD"}},
      {"{\"parts\":[\"board\",3]}", false, "", std::nullopt},
      {"{\"parts\":\"board\"}", false, "", std::nullopt},
      {"[\"board\"]", false, "", std::nullopt},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.body);
    std::optional<JobRequest> job = readJobRequest(c.body);
    ASSERT_EQ(job.has_value(), c.read);
    if (!job) continue;
    EXPECT_EQ(job->data, c.data);
    EXPECT_EQ(job->parts, c.parts);
  }
}

}  // namespace
}  // namespace pelorin
