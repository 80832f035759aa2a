#include "docx/table.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

DocCell cell(std::string text, std::string shade = "") {
  DocRun r;
  r.Text = std::move(text);
  DocCell c;
  c.Paras = {{r}};
  c.Shade = std::move(shade);
  return c;
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The markup of each row, in order.
std::vector<std::string> rowsOf(const std::string& xml) {
  std::vector<std::string> rows;
  for (std::size_t at = xml.find("<w:tr>"); at != std::string::npos;
       at = xml.find("<w:tr>", at + 1)) {
    rows.push_back(xml.substr(at, xml.find("</w:tr>", at) - at));
  }
  return rows;
}

TEST(ColumnWidths, PercentOfTheTableOrAnEqualShare) {
  using W = std::vector<std::int64_t>;
  const struct {
    W widths;
    std::size_t columns;
    W want;
  } cases[] = {
      {{8, 72, 20}, 3, {816, 7344, 2040}},
      {{}, 3, {3400, 3400, 3400}},
      {{}, 4, {2550, 2550, 2550, 2550}},
      {{}, 5, {2040, 2040, 2040, 2040, 2040}},
      {{}, 7, {1457, 1457, 1457, 1457, 1457, 1457, 1457}},
      {{8, 72}, 3, {816, 7344, 3400}},
      {{50}, 2, {5100, 5100}},
      {{0, 30}, 2, {5100, 3060}},
      {{-10, 30}, 2, {5100, 3060}},
      {{60, 60}, 2, {6120, 6120}},          // not scaled to add up
      {{10, 20, 30, 40}, 2, {1020, 2040}},  // entries past the columns unused
      {{INT64_MAX}, 1, {INT64_MAX}},        // held, not wrapped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(columnWidths(c.widths, c.columns), c.want) << c.columns;
  }
}

TEST(TableXML, NoCellsWritesNothing) {
  PictureList pics;
  DocBlock none;
  none.T = "table";
  EXPECT_EQ(tableXML(pics, none), "");
  DocBlock emptyRows = none;
  emptyRows.Rows = {{}, {}};
  EXPECT_EQ(tableXML(pics, emptyRows), "");
}

TEST(TableXML, WholeMarkupOfASmallTable) {
  DocBlock b;
  b.T = "table";
  b.Rows = {{cell("א", "ffeecc")}};
  PictureList pics;
  const std::string rPr =
      "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
      "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:rtl/></w:rPr>";
  std::string borders;
  for (const char* e : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    borders +=
        std::string("<w:") + e + " w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
  }
  EXPECT_EQ(tableXML(pics, b),
            "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>" +
                borders +
                "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>"
                "<w:top w:w=\"60\" w:type=\"dxa\"/><w:left w:w=\"100\" w:type=\"dxa\"/>"
                "<w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/>"
                "</w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"10200\"/></w:tblGrid>"
                "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"10200\" "
                "w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"ffeecc\"/>"
                "</w:tcPr><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr>"
                "<w:r>" +
                rPr +
                "<w:t xml:space=\"preserve\">א</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"240\"/>"
                "<w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr></w:p>");
}

TEST(TableXML, ShortRowsAreFilledWithEmptyCells) {
  DocBlock b;
  b.T = "table";
  b.Widths = {20, 30};
  b.Rows = {{cell("1")}, {cell("1"), cell("2"), cell("3")}, {cell("1"), cell("2")}};
  PictureList pics;
  const std::string xml = tableXML(pics, b);
  EXPECT_EQ(count(xml, "<w:gridCol "), 3u);
  const auto rows = rowsOf(xml);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(count(row, "<w:tc>"), 3u);
    // Column widths in every cell, filled or not.
    EXPECT_LT(row.find("w:w=\"2040\""), row.find("w:w=\"3060\""));
    EXPECT_LT(row.find("w:w=\"3060\""), row.find("w:w=\"3400\""));
  }
  // The filler cells: one empty paragraph each.
  const std::string filler =
      "<w:tc><w:tcPr><w:tcW w:w=\"3400\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:bidi/>"
      "<w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr></w:p></w:tc>";
  EXPECT_NE(rows[0].find(filler), std::string::npos);
  EXPECT_NE(rows[2].find(filler), std::string::npos);
  EXPECT_EQ(count(rows[0], "<w:p>"), 3u);
}

TEST(TableXML, RowAndCellSettings) {
  const auto threeRows = [] {
    DocBlock b;
    b.T = "table";
    b.Rows = {{cell("a")}, {cell("b")}, {cell("c")}};
    return b;
  };
  const struct {
    const char* what;
    void (*set)(DocBlock&);
    // per row: the piece that must be there (or must not, with `absent`)
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"head marks the first row only",
       [](DocBlock& b) { b.Head = true; },
       {"<w:cantSplit/><w:tblHeader/></w:trPr>", "<w:cantSplit/></w:trPr>",
        "<w:cantSplit/></w:trPr>"},
       {"", "<w:tblHeader/>", "<w:tblHeader/>"}},
      {"no head marks none",
       [](DocBlock&) {},
       {"<w:cantSplit/></w:trPr>", "<w:cantSplit/></w:trPr>", "<w:cantSplit/></w:trPr>"},
       {"<w:tblHeader/>", "<w:tblHeader/>", "<w:tblHeader/>"}},
      {"height 30 is at least 600",
       [](DocBlock& b) { b.Height = 30; },
       {"<w:cantSplit/><w:trHeight w:val=\"600\" w:hRule=\"atLeast\"/></w:trPr>",
        "<w:trHeight w:val=\"600\" w:hRule=\"atLeast\"/>",
        "<w:trHeight w:val=\"600\" w:hRule=\"atLeast\"/>"},
       {}},
      {"head and height in that order",
       [](DocBlock& b) {
         b.Head = true;
         b.Height = 1;
       },
       {"<w:cantSplit/><w:tblHeader/><w:trHeight w:val=\"20\" w:hRule=\"atLeast\"/>"},
       {}},
      {"height 0 sets none",
       [](DocBlock& b) { b.Height = 0; },
       {},
       {"w:trHeight", "w:trHeight", "w:trHeight"}},
      {"height -5 sets none",
       [](DocBlock& b) { b.Height = -5; },
       {},
       {"w:trHeight", "w:trHeight", "w:trHeight"}},
      {"keep on every row but the last",
       [](DocBlock& b) { b.Keep = true; },
       {"<w:keepNext/>", "<w:keepNext/>"},
       {"", "", "<w:keepNext/>"}},
      {"no keep", [](DocBlock&) {}, {}, {"<w:keepNext/>", "<w:keepNext/>", "<w:keepNext/>"}},
      {"center: vertical and paragraph",
       [](DocBlock& b) { b.Center = true; },
       {"<w:vAlign w:val=\"center\"/></w:tcPr>", "<w:jc w:val=\"center\"/>",
        "<w:jc w:val=\"center\"/>"},
       {}},
      {"no center", [](DocBlock&) {}, {}, {"w:vAlign", "w:jc", "w:jc"}},
  };
  for (const auto& c : cases) {
    DocBlock b = threeRows();
    c.set(b);
    PictureList pics;
    const auto rows = rowsOf(tableXML(pics, b));
    ASSERT_EQ(rows.size(), 3u) << c.what;
    for (std::size_t i = 0; i < c.present.size(); ++i) {
      EXPECT_NE(rows[i].find(c.present[i]), std::string::npos) << c.what << " row " << i;
    }
    for (std::size_t i = 0; i < c.absent.size(); ++i) {
      if (!c.absent[i].empty()) {
        EXPECT_EQ(rows[i].find(c.absent[i]), std::string::npos) << c.what << " row " << i;
      }
    }
  }
}

TEST(TableXML, KeepOnOneRowSetsNothingAndNeverReachesTheParagraphAfter) {
  DocBlock b;
  b.T = "table";
  b.Keep = true;
  b.Rows = {{cell("a"), cell("b")}};
  PictureList pics;
  EXPECT_EQ(tableXML(pics, b).find("keepNext"), std::string::npos);
}

TEST(TableXML, BordersAndShades) {
  const struct {
    const char* border;
    const char* style;
  } borders[] = {{"dashed", "dashed"}, {"Dashed", "single"}, {"dotted", "single"}, {"", "single"}};
  for (const auto& c : borders) {
    DocBlock b;
    b.T = "table";
    b.Border = c.border;
    b.Rows = {{cell("a")}};
    PictureList pics;
    const std::string xml = tableXML(pics, b);
    EXPECT_EQ(count(xml, std::string("w:val=\"") + c.style + "\" w:sz=\"6\""), 6u) << c.border;
  }
  const struct {
    const char* shade;
    bool filled;
  } shades[] = {
      {"ffeecc", true}, {"ABCDEF", true}, {"#ffeecc", false}, {"red", false}, {"", false}};
  for (const auto& c : shades) {
    DocBlock b;
    b.T = "table";
    b.Rows = {{cell("a", c.shade)}};
    PictureList pics;
    const std::string xml = tableXML(pics, b);
    EXPECT_EQ(xml.find(std::string("w:fill=\"") + c.shade + "\"") != std::string::npos, c.filled)
        << c.shade;
    if (!c.filled) {
      EXPECT_EQ(xml.find("w:shd"), std::string::npos) << c.shade;
    }
  }
}

TEST(TableXML, CellParagraphsAndPicturesInCellOrder) {
  const std::string png =
      "data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
      "pLvAAAAAElFTkSuQmCC";
  DocRun pic;
  pic.Img = png;
  DocRun t;
  t.Text = "x";
  DocCell two;
  two.Paras = {{t}, {pic}};
  DocCell one;
  one.Paras = {{pic}};
  DocBlock b;
  b.T = "table";
  b.Rows = {{two, one}, {one}};
  PictureList pics;
  const std::string xml = tableXML(pics, b);
  EXPECT_EQ(pics.size(), 3u);
  // Row by row, cell by cell, paragraph by paragraph.
  EXPECT_LT(xml.find("<wp:docPr id=\"1\""), xml.find("<wp:docPr id=\"2\""));
  EXPECT_LT(xml.find("<wp:docPr id=\"2\""), xml.find("<wp:docPr id=\"3\""));
  const auto rows = rowsOf(xml);
  EXPECT_NE(rows[0].find("id=\"2\""), std::string::npos);
  EXPECT_NE(rows[1].find("id=\"3\""), std::string::npos);
  // The first cell holds its two paragraphs.
  const std::string firstCell = rows[0].substr(0, rows[0].find("</w:tc>"));
  EXPECT_EQ(count(firstCell, "<w:p>"), 2u);
}

}  // namespace
}  // namespace pelorin
