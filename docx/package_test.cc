#include "docx/package.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "docx/base64.h"
#include "docx/test_tools.h"

namespace pelorin {
namespace {

using testing_docx::kJpegBase64;
using testing_docx::kPngBase64;
using testing_docx::Package;
using testing_docx::Ran;
using testing_docx::TempDir;

const std::vector<std::string> kFixedParts = {
    "[Content_Types].xml", "_rels/.rels",     "word/_rels/document.xml.rels",
    "word/document.xml",   "word/styles.xml", "word/footer1.xml",
    "docProps/core.xml",
};

DocRun text(std::string t) {
  DocRun r;
  r.Text = std::move(t);
  return r;
}

DocRun picture(const char* type, const char* base64) {
  DocRun r;
  r.Img = std::string("data:image/") + type + ";base64," + base64;
  return r;
}

DocBlock para(std::string kind, std::vector<DocRun> runs) {
  DocBlock b;
  b.T = std::move(kind);
  b.Runs = std::move(runs);
  return b;
}

DocBlock table(std::vector<std::vector<DocCell>> rows) {
  DocBlock b;
  b.T = "table";
  b.Rows = std::move(rows);
  return b;
}

DocCell cell(std::vector<DocRun> runs) {
  DocCell c;
  c.Paras = {std::move(runs)};
  return c;
}

// Builds a package and checks it with unzip and xmllint before handing it
// to the test, so every document made here is read back by real readers.
class PackageTest : public ::testing::Test {
 protected:
  Package build(const Doc& doc, const std::string& name = "doc.docx") {
    DocxResult r = makeDocx(doc.Title, doc.Credit, doc.Blocks);
    EXPECT_EQ(r.error, std::nullopt);
    packages_.push_back(std::make_unique<Package>(dir_, r.bytes, name));
    packages_.back()->expectReadable();
    return *packages_.back();
  }

  static std::string body(const Package& p) {
    const std::string doc = p.part("word/document.xml");
    const std::size_t start = doc.find("<w:body>") + 8;
    return doc.substr(start, doc.find("<w:sectPr>") - start);
  }

  TempDir dir_;
  std::vector<std::unique_ptr<Package>> packages_;
};

TEST_F(PackageTest, EmptyDocumentHasTheSevenPartsFooterAndProperties) {
  Doc doc;
  doc.Title = "Q & A <1>";
  const Package p = build(doc);
  EXPECT_EQ(p.entries(), kFixedParts);
  const std::string rels = p.part("word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("Id=\"rStyles\""), std::string::npos);
  EXPECT_LT(rels.find("Id=\"rStyles\""), rels.find("Id=\"rFoot\""));
  EXPECT_EQ(rels.find("Id=\"img"), std::string::npos);
  EXPECT_EQ(body(p), "");

  const std::string footer = p.part("word/footer1.xml");
  EXPECT_EQ(footer,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
            "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/>"
            "<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
            "w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:color w:val=\"7A7A86\"/><w:sz w:val=\"18\"/>"
            "<w:szCs w:val=\"18\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"
            "</w:p></w:ftr>");

  const std::string core = p.part("docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>Q &amp; A &lt;1&gt;</dc:title>"), std::string::npos) << core;
  EXPECT_NE(core.find("<dc:creator>Pelorin \xC2\xB7 Zelvane</dc:creator>"), std::string::npos);
  const std::size_t created = core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\">");
  ASSERT_NE(created, std::string::npos);
  const std::string stamp = core.substr(created + 43, 20);
  EXPECT_NE(core.find("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "<"),
            std::string::npos);
  EXPECT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], 'Z');

  const std::string document = p.part("word/document.xml");
  EXPECT_NE(document.find("<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/>"
                          "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"850\" "
                          "w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
                          "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr>"
                          "</w:body></w:document>"),
            std::string::npos);
  for (const std::string& name : kFixedParts) {
    EXPECT_TRUE(
        p.part(name).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"))
        << name;
  }
}

TEST(W3cdtf, UtcWithTwoDigitFields) {
  using namespace std::chrono;
  const struct {
    sys_seconds t;
    const char* want;
  } cases[] = {
      {sys_days{2026y / 12 / 16} + 13h + 5min + 9s, "2026-12-16T13:05:09Z"},
      {sys_days{2024y / 2 / 29}, "2024-02-29T00:00:00Z"},
      {sys_days{1999y / 1 / 1} + 23h + 59min + 59s, "1999-01-01T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(w3cdtf(c.t), c.want);
  EXPECT_EQ(w3cdtf(sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 900ms), "2026-01-02T03:04:05Z");
}

TEST_F(PackageTest, BlocksBecomeBodyMarkupInOrder) {
  const std::string br =
      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/><w:rPr><w:sz "
      "w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"2\"/>"
      "<w:szCs w:val=\"2\"/></w:rPr><w:br w:type=\"page\"/></w:r></w:p>";
  const auto pPr = [](std::string inner) { return "<w:p><w:pPr>" + inner + "</w:pPr>"; };
  DocBlock keepSpaced = para("p", {});
  keepSpaced.Keep = true;
  keepSpaced.Space = 10;
  DocBlock heading = para("h2", {});
  heading.Keep = true;
  heading.Space = 30;
  heading.Align = "center";
  const struct {
    const char* what;
    DocBlock block;
    std::string markup;  // the block's whole markup, or its start
  } cases[] = {
      {"h1", para("h1", {}),
       pPr("<w:pStyle w:val=\"Heading1\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"160\"/>") +
           "</w:p>"},
      {"h2 ignores keep and space", heading,
       pPr("<w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>"
           "<w:jc w:val=\"center\"/>") +
           "</w:p>"},
      {"p with space 0", para("p", {}),
       pPr("<w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>") + "</w:p>"},
      {"p with keep and space 10", keepSpaced,
       pPr("<w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"200\"/>") + "</w:p>"},
      {"break", para("break", {text("ignored")}), br},
      {"H1 is not a kind", para("H1", {text("x")}), ""},
      {"empty kind", para("", {text("x")}), ""},
      {"unknown kind", para("list", {text("x")}), ""},
      {"empty table", table({{}}), ""},
      {"table", table({{cell({text("x")})}}), "<w:tbl><w:tblPr><w:bidiVisual/>"},
  };
  for (const auto& c : cases) {
    PictureList pics;
    const std::string xml = bodyXML({c.block}, pics);
    if (c.markup.empty() || c.markup.ends_with("</w:p>")) {
      EXPECT_EQ(xml, c.markup) << c.what;
    } else {
      EXPECT_TRUE(xml.starts_with(c.markup)) << c.what << ": " << xml;
    }
  }
  // Run sizes by kind: 22, 15, 12, and 11 in cells.
  Doc doc;
  doc.Blocks = {para("h1", {text("a")}), para("break", {}), table({{cell({text("b")})}}),
                para("h2", {text("c")}), para("p", {text("d")})};
  const std::string all = body(build(doc));
  const std::size_t h1 = all.find("w:sz w:val=\"44\"");
  const std::size_t brk = all.find("w:type=\"page\"");
  const std::size_t tbl = all.find("w:sz w:val=\"22\"");
  const std::size_t afterTable =
      all.find("</w:tbl><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"240\"/>");
  const std::size_t h2 = all.find("w:sz w:val=\"30\"");
  const std::size_t p = all.find("w:sz w:val=\"24\"");
  EXPECT_LT(h1, brk);
  EXPECT_LT(brk, tbl);
  EXPECT_LT(tbl, afterTable);
  EXPECT_LT(afterTable, h2);
  EXPECT_LT(h2, p);
  EXPECT_NE(p, std::string::npos);
}

Doc picturesDoc(int png, int jpeg) {
  Doc doc;
  for (int i = 0; i < png; ++i) doc.Blocks.push_back(para("p", {picture("png", kPngBase64)}));
  std::vector<DocCell> row;
  for (int i = 0; i < jpeg; ++i) row.push_back(cell({picture("jpeg", kJpegBase64)}));
  doc.Blocks.push_back(table({row}));
  return doc;
}

TEST_F(PackageTest, PicturesFollowTheFixedPartsNumberedFromOneInEachDocument) {
  const std::string png = *decodeBase64(kPngBase64);
  const std::string jpeg = *decodeBase64(kJpegBase64);
  for (const char* name : {"first.docx", "second.docx"}) {
    Doc doc = picturesDoc(1, 1);
    doc.Blocks.insert(doc.Blocks.begin() + 1, para("p", {picture("gif", "R0lGODlh")}));
    const Package p = build(doc, name);
    std::vector<std::string> want = kFixedParts;
    want.push_back("word/media/pic1.png");
    want.push_back("word/media/pic2.jpg");
    EXPECT_EQ(p.entries(), want) << name;
    EXPECT_EQ(p.part("word/media/pic1.png"), png);
    EXPECT_EQ(p.part("word/media/pic2.jpg"), jpeg);
    const std::string rels = p.part("word/_rels/document.xml.rels");
    EXPECT_LT(rels.find("Id=\"rFoot\""), rels.find("Id=\"img1\""));
    EXPECT_LT(rels.find("Id=\"img1\""), rels.find("Id=\"img2\""));
    EXPECT_NE(rels.find("Target=\"media/pic2.jpg\""), std::string::npos);
    const std::string types = p.part("[Content_Types].xml");
    EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"),
              std::string::npos);
  }
}

TEST(MakeDocx, BuildsAtOnceEachKeepTheirOwnPictures) {
  // Each thread builds documents with its own count of pictures; a list
  // shared between builds would mix them up.
  constexpr int kThreads = 6, kRounds = 20;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        const Doc doc = picturesDoc(t + 1, t);
        PictureList pics;
        const std::string xml = bodyXML(doc.Blocks, pics);
        const DocxResult r = makeDocx("", "", doc.Blocks);
        const std::string last =
            "word/media/pic" + std::to_string(2 * t + 1) + (t == 0 ? ".png" : ".jpg");
        const std::string beyond = "word/media/pic" + std::to_string(2 * t + 2) + ".";
        if (pics.size() != static_cast<std::size_t>(2 * t + 1) || r.error ||
            r.bytes.find(last) == std::string::npos || r.bytes.find(beyond) != std::string::npos) {
          failures[t] = "thread " + std::to_string(t) + " round " + std::to_string(round);
          return;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

TEST_F(PackageTest, LibreOfficeReadsTheHebrewTextsInTheirOrder) {
  Doc doc;
  doc.Title = "בדיקה";
  doc.Credit = "הוכן בחינם";
  DocBlock twoRows =
      table({{cell({text("תא ראשון")}), cell({text("תא שני")})}, {cell({text("שורה שנייה")})}});
  twoRows.Widths = {30, 70};
  doc.Blocks = {para("h1", {text("כותרת ראשית")}),
                para("p", {text("פסקה עם "), text("שתי ריצות")}),
                twoRows,
                para("break", {}),
                para("h2", {text("כותרת משנה")}),
                para("p", {text("שורה\nושורה & <סימנים>")})};
  const Package p = build(doc, "hebrew.docx");
  const std::string txt = testing_docx::readAll(p.convert("txt:Text (encoded):UTF8", ".txt"));
  const char* order[] = {"כותרת ראשית", "פסקה עם שתי ריצות", "תא ראשון", "תא שני",
                         "שורה שנייה",  "כותרת משנה",        "שורה",     "ושורה & <סימנים>"};
  std::size_t at = 0;
  for (const char* piece : order) {
    const std::size_t found = txt.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in:\n" << txt;
    at = found + std::string(piece).size();
  }
}

TEST_F(PackageTest, LibreOfficeShowsBothPictures) {
  const Package p = build(picturesDoc(1, 1), "pictures.docx");
  const auto pdf = p.convert("pdf", ".pdf");
  const Ran r =
      testing_docx::run("pdfimages -list " + testing_docx::quoted(pdf.string()), dir_.path());
  ASSERT_EQ(r.status, 0) << r.output;
  // A header of two lines, then one line per picture: 8 by 6 pixels each.
  const auto rows = testing_docx::lines(r.output);
  ASSERT_EQ(rows.size(), 4u) << r.output;
  for (std::size_t i = 2; i < rows.size(); ++i) {
    std::istringstream fields(rows[i]);
    std::string page, num, type, width, height;
    fields >> page >> num >> type >> width >> height;
    EXPECT_EQ(type + " " + width + "x" + height, "image 8x6") << rows[i];
  }
}

}  // namespace
}  // namespace pelorin
