#include "docx/package.h"

#include <cstdio>

#include "docx/paragraph.h"
#include "docx/table.h"
#include "docx/xml_text.h"
#include "docx/zip.h"

namespace pelorin {

namespace {

constexpr std::string_view kXmlDecl =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kCreator = "Pelorin \xC2\xB7 Zelvane";
constexpr std::string_view kFooterColour = "7A7A86";
constexpr std::int64_t kFooterSize = 9;

struct BlockKind {
  std::string_view style;
  std::int64_t runSize;
  std::int64_t spaceAfter;
};
constexpr BlockKind kH1{"Heading1", 22, 8};
constexpr BlockKind kH2{"Heading2", 15, 6};
constexpr BlockKind kP{"", 12, 6};

constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/footer1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "</Types>";

constexpr std::string_view kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>"
    "</Relationships>";

constexpr std::string_view kDocumentRelsStart =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rStyles\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rFoot\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
    "Target=\"footer1.xml\"/>";

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

constexpr std::string_view kDocumentStart =
    "<w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
    "<w:body>";

constexpr std::string_view kSectionEnd =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/>"
    "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
    "w:footer=\"400\" w:gutter=\"0\"/>"
    "<w:bidi/></w:sectPr></w:body></w:document>";

constexpr std::string_view kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults>"
    "<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/>"
    "</w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:bidi/>"
    "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
    "<w:name w:val=\"Normal\"/><w:pPr><w:bidi/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\">"
    "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
    "<w:qFormat/><w:pPr><w:keepNext/><w:bidi/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\">"
    "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
    "<w:qFormat/><w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"200\"/>"
    "<w:outlineLvl w:val=\"1\"/></w:pPr>"
    "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>"
    "</w:styles>";

// A paragraph of a page break alone. Its mark and its run are 1 pt high with
// no space after, so that it fits under content that ends at the foot of a
// page, and the mark that moves to the top of the next page takes no room.
constexpr std::string_view kPageBreak =
    "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/>"
    "<w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr>"
    "<w:r><w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr><w:br w:type=\"page\"/></w:r>"
    "</w:p>";

const std::vector<DocRun> kNoRuns;

void appendParagraphBlock(std::string& out, PictureList& pictures, const DocBlock& block,
                          const BlockKind& kind) {
  // Headings keep with what follows through their style, and have a fixed
  // space after them.
  const bool heading = !kind.style.empty();
  const std::int64_t space = heading || block.Space == 0 ? kind.spaceAfter : block.Space;
  appendParaXMLKeep(out, pictures, block.Runs, kind.style, block.Align, kind.runSize, space,
                    heading ? false : block.Keep, block.Shade, block.Frame);
}

std::string footerXML(std::string_view credit) {
  std::string out(kXmlDecl);
  out += "<w:ftr xmlns:w=\"";
  out += kW;
  out += "\">";
  DocRun run;
  run.Text = std::string(credit);
  run.Color = std::string(kFooterColour);
  run.Size = kFooterSize;
  PictureList none;
  appendParaXMLKeep(out, none, {run}, "", "center", kFooterSize, 0, false);
  out += "</w:ftr>";
  return out;
}

std::string coreXML(std::string_view title, std::chrono::system_clock::time_point made) {
  const std::string stamp = w3cdtf(made);
  std::string out(kXmlDecl);
  out +=
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  out += "<dc:title>" + xmlText(title) + "</dc:title>";
  out += "<dc:creator>" + xmlText(kCreator) + "</dc:creator>";
  out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>";
  out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

std::string withDecl(std::string_view body) {
  std::string out(kXmlDecl);
  out += body;
  return out;
}

}  // namespace

std::string w3cdtf(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::string bodyXML(const std::vector<DocBlock>& blocks, PictureList& pictures) {
  std::string out;
  out.reserve(4096 + blocks.size() * 1024);
  for (const DocBlock& block : blocks) {
    if (block.T == "p") {
      appendParagraphBlock(out, pictures, block, kP);
    } else if (block.T == "h1") {
      appendParagraphBlock(out, pictures, block, kH1);
    } else if (block.T == "h2") {
      appendParagraphBlock(out, pictures, block, kH2);
    } else if (block.T == "break") {
      out += kPageBreak;
    } else if (block.T == "table") {
      appendTableXML(out, pictures, block);
    }
  }
  return out;
}

DocxResult makeDocx(std::string_view title, std::string_view credit,
                    const std::vector<DocBlock>& blocks,
                    std::chrono::system_clock::time_point made) {
  PictureList pictures;
  std::string document(kXmlDecl);
  document += kDocumentStart;
  document += bodyXML(blocks, pictures);
  document += kSectionEnd;

  std::string documentRels(kXmlDecl);
  documentRels += kDocumentRelsStart;
  documentRels += picRels(pictures);
  documentRels += "</Relationships>";

  ZipWriter zip;
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", withDecl(kContentTypes)},
      {"_rels/.rels", withDecl(kPackageRels)},
      {"word/_rels/document.xml.rels", std::move(documentRels)},
      {"word/document.xml", std::move(document)},
      {"word/styles.xml", withDecl(kStyles)},
      {"word/footer1.xml", footerXML(credit)},
      {"docProps/core.xml", coreXML(title, made)},
  };
  DocxResult result;
  for (const auto& [name, data] : parts) {
    if ((result.error = zip.add(name, data))) return result;
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string name = "word/media/pic" + std::to_string(i + 1) + "." + pictures[i].Ext;
    if ((result.error = zip.add(name, pictures[i].Bytes))) return result;
  }
  result.error = zip.finish(result.bytes);
  return result;
}

DocxResult makeDocx(std::string_view title, std::string_view credit,
                    const std::vector<DocBlock>& blocks) {
  return makeDocx(title, credit, blocks, std::chrono::system_clock::now());
}

}  // namespace pelorin
