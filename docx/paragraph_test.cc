#include "docx/paragraph.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

// A 1x1 PNG and a small JPEG, as data addresses.
constexpr const char* kPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
constexpr const char* kJpegPrefix = "data:image/jpeg;base64,";

DocRun text(std::string t) {
  DocRun r;
  r.Text = std::move(t);
  return r;
}

DocRun picture(std::string img, std::int64_t w = 0, std::int64_t h = 0) {
  DocRun r;
  r.Img = std::move(img);
  r.W = w;
  r.H = h;
  return r;
}

constexpr const char* kFonts = "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";

TEST(RunXML, TextRuns) {
  const auto look = [](std::string t, bool b, std::string color, std::int64_t size) {
    DocRun r = text(std::move(t));
    r.B = b;
    r.Color = std::move(color);
    r.Size = size;
    return r;
  };
  const std::string f = kFonts;
  const struct {
    const char* what;
    DocRun run;
    std::int64_t defaultSize;
    std::string markup;
  } cases[] = {
      {"plain text in the default size", text("שלום"), 12,
       "<w:r><w:rPr>" + f +
           "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:rtl/></w:rPr>"
           "<w:t xml:space=\"preserve\">שלום</w:t></w:r>"},
      {"empty text keeps one empty w:t", text(""), 11,
       "<w:r><w:rPr>" + f +
           "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:rtl/></w:rPr>"
           "<w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"line feed becomes a break inside the run", text("a\nb"), 12,
       "<w:r><w:rPr>" + f +
           "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:rtl/></w:rPr>"
           "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t></w:r>"},
      {"bold, capital colour, size, in that order", look("x", true, "AB12CD", 0), 12,
       "<w:r><w:rPr>" + f +
           "<w:b/><w:bCs/><w:color w:val=\"AB12CD\"/><w:sz w:val=\"24\"/><w:szCs "
           "w:val=\"24\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>"},
  };
  for (const auto& c : cases) {
    PictureList pics;
    EXPECT_EQ(runXML(pics, c.defaultSize, c.run), c.markup) << c.what;
    EXPECT_TRUE(pics.empty()) << c.what;
  }
}

TEST(RunXML, PiecesOfText) {
  const struct {
    const char* in;
    const char* pieces;
  } cases[] = {
      {"a\r\nb",
       "<w:t xml:space=\"preserve\">a&#xD;</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>"},
      {"\n", "<w:t xml:space=\"preserve\"></w:t><w:br/><w:t xml:space=\"preserve\"></w:t>"},
      {"a\n\nb",
       "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\"></w:t><w:br/>"
       "<w:t xml:space=\"preserve\">b</w:t>"},
      {"x&y<z>", "<w:t xml:space=\"preserve\">x&amp;y&lt;z&gt;</w:t>"},
      {"a\tb", "<w:t xml:space=\"preserve\">a&#x9;b</w:t>"},
  };
  for (const auto& c : cases) {
    PictureList pics;
    const std::string xml = runXML(pics, 12, text(c.in));
    const std::size_t start = xml.find("</w:rPr>") + 8;
    EXPECT_EQ(xml.substr(start, xml.size() - start - 6), c.pieces) << c.in;
  }
}

TEST(RunXML, SizesAndColoursFallBack) {
  const struct {
    std::int64_t size;
    std::int64_t defaultSize;
    const char* halfPoints;
  } sizes[] = {
      {12, 11, "24"}, {0, 11, "22"},  {97, 12, "24"},        {96, 12, "192"},
      {1, 12, "2"},   {-3, 15, "30"}, {INT64_MAX, 22, "44"},
  };
  for (const auto& c : sizes) {
    DocRun r = text("t");
    r.Size = c.size;
    PictureList pics;
    const std::string xml = runXML(pics, c.defaultSize, r);
    const std::string want = std::string("<w:sz w:val=\"") + c.halfPoints + "\"/><w:szCs w:val=\"" +
                             c.halfPoints + "\"/>";
    EXPECT_NE(xml.find(want), std::string::npos) << c.size << " " << xml;
  }
  const struct {
    const char* color;
    bool written;
  } colours[] = {
      {"1a2b3c", true},   {"ABCDEF", true},  {"#1a2b3c", false}, {"1a2b3", false},
      {"1a2b3c4", false}, {"gggggg", false}, {"", false},        {"1A2b3\"", false},
  };
  for (const auto& c : colours) {
    DocRun r = text("t");
    r.Color = c.color;
    PictureList pics;
    const std::string xml = runXML(pics, 12, r);
    EXPECT_EQ(xml.find(std::string("<w:color w:val=\"") + c.color + "\"/>") != std::string::npos,
              c.written)
        << c.color;
    if (!c.written) {
      EXPECT_EQ(xml.find("w:color"), std::string::npos) << c.color;
    }
  }
}

TEST(ParaXMLKeep, PropertiesInOrder) {
  const struct {
    const char* what;
    const char* style;
    const char* align;
    std::int64_t space;
    bool keep;
    std::string props;
  } cases[] = {
      {"body paragraph", "", "", 6, false,
       "<w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr>"},
      {"heading, centred", "Heading1", "center", 8, false,
       "<w:pPr><w:pStyle w:val=\"Heading1\"/><w:bidi/><w:spacing w:before=\"0\" "
       "w:after=\"160\"/><w:jc w:val=\"center\"/></w:pPr>"},
      {"keep with next", "", "", 2, true,
       "<w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr>"},
      {"align right writes no w:jc", "", "right", 10, false,
       "<w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"200\"/></w:pPr>"},
      {"align Center is not center", "", "Center", 0, false,
       "<w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>"},
      {"negative space passes on", "", "", -2, false,
       "<w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"-40\"/></w:pPr>"},
  };
  for (const auto& c : cases) {
    PictureList pics;
    EXPECT_EQ(paraXMLKeep(pics, {}, c.style, c.align, 12, c.space, c.keep),
              "<w:p>" + c.props + "</w:p>")
        << c.what;
  }
}

// A band and a frame sit between keepNext and bidi, where the schema puts
// them; anything but a colour writes nothing.
TEST(ParaXMLKeep, BandAndFrame) {
  const std::string frame =
      "<w:pBdr><w:top w:val=\"single\" w:sz=\"12\" w:space=\"4\" w:color=\"06283D\"/>"
      "<w:left w:val=\"single\" w:sz=\"12\" w:space=\"4\" w:color=\"06283D\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"12\" w:space=\"4\" w:color=\"06283D\"/>"
      "<w:right w:val=\"single\" w:sz=\"12\" w:space=\"4\" w:color=\"06283D\"/></w:pBdr>";
  const std::string shade = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"0b1d49\"/>";
  const std::string tail = "<w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>";
  const struct {
    const char* what;
    const char* shade;
    const char* frame;
    std::string props;
  } cases[] = {
      {"a filled band", "0b1d49", "", shade},
      {"an outline", "", "06283D", frame},
      {"both", "0b1d49", "06283D", frame + shade},
      {"not colours", "#0b1d49", "blue", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    PictureList pics;
    appendParaXMLKeep(out, pics, {}, "Heading1", "", 12, 0, true, c.shade, c.frame);
    EXPECT_EQ(out, "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/>" + c.props + tail)
        << c.what;
  }
}

TEST(ParaXMLKeep, RunsTakeTheParagraphsDefaultSize) {
  DocRun big = text("b");
  big.Size = 30;
  PictureList pics;
  const std::string xml = paraXMLKeep(pics, {text("a"), big}, "", "", 15, 6, false);
  const std::size_t first = xml.find("<w:sz w:val=\"30\"/>");
  const std::size_t second = xml.find("<w:sz w:val=\"60\"/>");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(xml.find(">a<"), xml.find(">b<"));
}

std::string jpegData() {
  // Any bytes do for the markup; the readers' tests use a real JPEG.
  return std::string(kJpegPrefix) + "/9j/4AAQSkZJRg==";
}

TEST(PicXML, NumbersPicturesInOrderAndSkipsUnusableOnes) {
  PictureList pics;
  const struct {
    const char* what;
    std::string img;
    bool made;
  } runs[] = {
      {"png", kPng, true},
      {"gif is not taken", "data:image/gif;base64,R0lGODlhAQABAAAAACw=", false},
      {"bad Base64", "data:image/png;base64,@@@@", false},
      {"empty Base64", "data:image/png;base64,", false},
      {"Base64 with a line feed", "data:image/png;base64,iVBO\nRw0K", false},
      {"unpadded Base64", "data:image/png;base64,iVBORw0", false},
      {"upper-case type", "data:image/PNG;base64,iVBORw0K", false},
      {"no data: prefix", "image/png;base64,iVBORw0K", false},
      {"jpeg", jpegData(), true},
      {"another png", kPng, true},
  };
  std::size_t made = 0;
  for (const auto& r : runs) {
    const std::string xml = runXML(pics, 12, picture(r.img));
    EXPECT_EQ(!xml.empty(), r.made) << r.what;
    if (r.made) ++made;
    EXPECT_EQ(pics.size(), made) << r.what;
  }
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_EQ(pics[0].Ext, "png");
  EXPECT_EQ(pics[1].Ext, "jpg");
  EXPECT_EQ(pics[2].Ext, "png");
  EXPECT_EQ(pics[0].Bytes.substr(1, 3), "PNG");
  EXPECT_EQ(pics[1].Bytes.substr(0, 3), "\xFF\xD8\xFF");

  EXPECT_EQ(picRels(pics),
            "<Relationship Id=\"img1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/pic1.png\"/>\n"
            "<Relationship Id=\"img2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/pic2.jpg\"/>\n"
            "<Relationship Id=\"img3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/pic3.png\"/>\n");
  EXPECT_EQ(picRels({}), "");
}

TEST(PicXML, TheThirdPictureAJpeg) {
  PictureList pics;
  runXML(pics, 12, picture(kPng));
  runXML(pics, 12, picture(kPng));
  EXPECT_EQ(picXML(pics, picture(jpegData(), 100, 50)),
            "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"1270000\" cy=\"635000\"/><wp:docPr id=\"3\" name=\"Picture 3\"/>"
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:nvPicPr><pic:cNvPr id=\"3\" name=\"pic3.jpg\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"img3\"/><a:stretch><a:fillRect/></a:stretch>"
            "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
            "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
            "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
}

TEST(PicXML, PictureSizesFallBack) {
  const struct {
    std::int64_t w, h;
    std::int64_t wantW, wantH;
  } cases[] = {
      {0, 0, 80, 80},       {600, 0, 80, 80},   {200, 900, 200, 200}, {1, 1, 1, 1},
      {500, 700, 500, 700}, {501, 701, 80, 80}, {-5, 30, 80, 30},     {40, 0, 40, 40},
  };
  for (const auto& c : cases) {
    PictureList pics;
    const std::string xml = picXML(pics, picture(kPng, c.w, c.h));
    const std::string extent = "<wp:extent cx=\"" + std::to_string(c.wantW * 12700) + "\" cy=\"" +
                               std::to_string(c.wantH * 12700) + "\"/>";
    EXPECT_NE(xml.find(extent), std::string::npos) << c.w << "x" << c.h;
  }
}

TEST(RunXML, PictureRunIgnoresTextAndLook) {
  DocRun r = picture("data:image/gif;base64,R0lG");
  r.Text = "not shown";
  r.B = true;
  PictureList pics;
  EXPECT_EQ(runXML(pics, 12, r), "");
  r.Img = kPng;
  const std::string xml = runXML(pics, 12, r);
  EXPECT_EQ(xml.find("not shown"), std::string::npos);
  EXPECT_EQ(xml.find("w:rPr"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
