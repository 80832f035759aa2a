#include "service/docx_request.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

std::optional<DocxRequest> parse(const std::string& text) {
  return readDocxRequest(nlohmann::json::parse(text));
}

TEST(ReadDocxRequest, TypeErrorsRefuseTheWholeRequest) {
  const char* bad[] = {
      R"([])",
      R"("text")",
      R"({"name": 5})",
      R"({"doc": "x"})",
      R"({"doc": {"title": 1}})",
      R"({"doc": {"credit": true}})",
      R"({"doc": {"blocks": {}}})",
      R"({"doc": {"blocks": [5]}})",
      R"({"doc": {"blocks": [{"t": 1}]}})",
      R"({"doc": {"blocks": [{"t": "p", "space": 1.5}]}})",
      R"({"doc": {"blocks": [{"t": "p", "space": "6"}]}})",
      R"({"doc": {"blocks": [{"t": "p", "space": 6.0}]}})",
      R"({"doc": {"blocks": [{"t": "p", "keep": 1}]}})",
      R"({"doc": {"blocks": [{"t": "h1", "shade": 1}]}})",
      R"({"doc": {"blocks": [{"t": "h1", "frame": true}]}})",
      R"({"doc": {"blocks": [{"t": "p", "align": ["center"]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": 12.5}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"w": "80"}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"h": 1e2}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"b": "yes"}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"color": 255}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"text": 12}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"img": {}}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": ["text"]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "height": 0.5}]}})",
      R"({"doc": {"blocks": [{"t": "table", "widths": [8, 72.5]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "widths": 50}]}})",
      R"({"doc": {"blocks": [{"t": "table", "head": "true"}]}})",
      R"({"doc": {"blocks": [{"t": "table", "center": 0}]}})",
      R"({"doc": {"blocks": [{"t": "table", "border": false}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [{}]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[[]]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"shade": 1}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"paras": [{}]}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"paras": [[{"size": "9"}]]}]]}]}})",
      // A member not read by the block's kind is still checked.
      R"({"doc": {"blocks": [{"t": "break", "rows": 1}]}})",
  };
  for (const char* text : bad) EXPECT_EQ(parse(text), std::nullopt) << text;
}

TEST(ReadDocxRequest, ReadsEveryMember) {
  const auto r = parse(R"({
    "name": "חנוכה", "extra": {"ignored": [1.5]},
    "doc": {"title": "T", "credit": "C", "blocks": [
      {"t": "p", "align": "center", "space": -2, "keep": true, "unknown": 1.5,
       "shade": "0b1d49", "frame": "06283d",
       "runs": [{"text": "a\nb", "b": true, "color": "AABBCC", "size": 97},
                {"img": "data:image/png;base64,AA==", "w": 18446744073709551615, "h": -9}]},
      {"t": "table", "head": true, "widths": [8, 72, 20], "height": 30, "border": "dashed",
       "keep": true, "center": true,
       "rows": [[{"paras": [[{"text": "x"}], []], "shade": "ffeecc"}], [], [null]]},
      null
    ]}})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Name, "חנוכה");
  const Doc& d = r->Document;
  EXPECT_EQ(d.Title, "T");
  EXPECT_EQ(d.Credit, "C");
  ASSERT_EQ(d.Blocks.size(), 3u);
  const DocBlock& p = d.Blocks[0];
  EXPECT_EQ(p.T, "p");
  EXPECT_EQ(p.Align, "center");
  EXPECT_EQ(p.Space, -2);
  EXPECT_TRUE(p.Keep);
  EXPECT_EQ(p.Shade, "0b1d49");
  EXPECT_EQ(p.Frame, "06283d");
  ASSERT_EQ(p.Runs.size(), 2u);
  EXPECT_EQ(p.Runs[0].Text, "a\nb");
  EXPECT_TRUE(p.Runs[0].B);
  EXPECT_EQ(p.Runs[0].Color, "AABBCC");
  EXPECT_EQ(p.Runs[0].Size, 97);
  EXPECT_EQ(p.Runs[1].Img, "data:image/png;base64,AA==");
  EXPECT_EQ(p.Runs[1].W, INT64_MAX);
  EXPECT_EQ(p.Runs[1].H, -9);
  const DocBlock& t = d.Blocks[1];
  EXPECT_EQ(t.T, "table");
  EXPECT_TRUE(t.Head && t.Keep && t.Center);
  EXPECT_EQ(t.Widths, (std::vector<std::int64_t>{8, 72, 20}));
  EXPECT_EQ(t.Height, 30);
  EXPECT_EQ(t.Border, "dashed");
  ASSERT_EQ(t.Rows.size(), 3u);
  ASSERT_EQ(t.Rows[0].size(), 1u);
  EXPECT_EQ(t.Rows[0][0].Shade, "ffeecc");
  ASSERT_EQ(t.Rows[0][0].Paras.size(), 2u);
  EXPECT_EQ(t.Rows[0][0].Paras[0][0].Text, "x");
  EXPECT_TRUE(t.Rows[0][0].Paras[1].empty());
  EXPECT_TRUE(t.Rows[1].empty());
  ASSERT_EQ(t.Rows[2].size(), 1u);
  EXPECT_TRUE(t.Rows[2][0].Paras.empty());
  EXPECT_EQ(d.Blocks[2].T, "");
}

TEST(ReadDocxRequest, MissingAndNullAreEmpty) {
  for (const char* text : {R"({})", R"({"name": null, "doc": null})",
                           R"({"doc": {"title": null, "credit": null, "blocks": null}})"}) {
    const auto r = parse(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->Name, "");
    EXPECT_EQ(r->Document.Title, "");
    EXPECT_TRUE(r->Document.Blocks.empty());
  }
  const auto r = parse(R"({"doc": {"blocks": [{"t": "p", "runs": [null, {"size": null}]}]}})");
  ASSERT_TRUE(r.has_value());
  // Runs that show nothing are not kept.
  EXPECT_TRUE(r->Document.Blocks[0].Runs.empty());
}

TEST(ReadDocxRequest, KeepsOnlyRunsThatShowSomething) {
  const auto r = parse(R"({"doc": {"blocks": [{"t": "p", "runs": [{}, {"text": "a"}, {"b": true},
      {"img": "data:image/png;base64,AA=="}, {"text": "", "size": 12}, {"text": "b"}]},
      {"t": "table", "rows": [[{"paras": [[{}, {"text": "c"}, {}]]}]]}]}})");
  ASSERT_TRUE(r.has_value());
  const auto& runs = r->Document.Blocks[0].Runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Text, "a");
  EXPECT_FALSE(runs[1].Img.empty());
  EXPECT_EQ(runs[2].Text, "b");
  const auto& para = r->Document.Blocks[1].Rows[0][0].Paras[0];
  ASSERT_EQ(para.size(), 1u);
  EXPECT_EQ(para[0].Text, "c");
  // A run of the wrong type still refuses the whole request.
  EXPECT_FALSE(parse(R"({"doc": {"blocks": [{"runs": [{}, 5]}]}})").has_value());
}

}  // namespace
}  // namespace pelorin
