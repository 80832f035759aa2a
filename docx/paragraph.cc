#include "docx/paragraph.h"

#include <charconv>
#include <limits>

#include "docx/base64.h"
#include "docx/xml_text.h"

namespace pelorin {

namespace {

constexpr std::int64_t kMinRunSize = 1, kMaxRunSize = 96;
constexpr std::int64_t kMaxPictureWidth = 500, kMaxPictureHeight = 700;
constexpr std::int64_t kDefaultPictureWidth = 80;
constexpr std::int64_t kEmuPerPoint = 12700;
constexpr std::int64_t kTwipsPerPoint = 20;
// A paragraph's frame: a line of 1.5 pt (in eighths of a point) at 4 pt from
// the text.
constexpr std::int64_t kFrameEighths = 12;
constexpr std::int64_t kFrameSpacePoints = 4;

void appendInt(std::string& out, std::int64_t v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool isHexColour(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

std::int64_t scaled(std::int64_t v, std::int64_t k) {
  constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  if (v > hi / k) return hi;
  if (v < lo / k) return lo;
  return v * k;
}

void appendPicXML(std::string& out, PictureList& pictures, const DocRun& run) {
  std::string_view img = run.Img;
  std::string_view type;
  for (std::string_view candidate : {"png", "jpeg"}) {
    const std::string prefix = "data:image/" + std::string(candidate) + ";base64,";
    if (img.starts_with(prefix)) {
      type = candidate;
      img.remove_prefix(prefix.size());
      break;
    }
  }
  if (type.empty() || img.empty()) return;
  std::optional<std::string> bytes = decodeBase64(img);
  if (!bytes || bytes->empty()) return;
  const std::string ext = type == "jpeg" ? "jpg" : "png";
  pictures.push_back({ext, std::move(*bytes)});
  const std::string n = std::to_string(pictures.size());

  const std::int64_t wPt = run.W >= 1 && run.W <= kMaxPictureWidth ? run.W : kDefaultPictureWidth;
  const std::int64_t hPt = run.H >= 1 && run.H <= kMaxPictureHeight ? run.H : wPt;
  const std::string cx = std::to_string(wPt * kEmuPerPoint);
  const std::string cy = std::to_string(hPt * kEmuPerPoint);

  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  out += "<wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/>";
  out += "<wp:docPr id=\"" + n + "\" name=\"Picture " + n + "\"/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr id=\"" + n + "\" name=\"pic" + n + "." + ext +
         "\"/><pic:cNvPicPr/></pic:nvPicPr>";
  out += "<pic:blipFill><a:blip r:embed=\"img" + n +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  out += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

void appendRunXML(std::string& out, PictureList& pictures, std::int64_t defaultSize,
                  const DocRun& run) {
  if (!run.Img.empty()) {
    appendPicXML(out, pictures, run);
    return;
  }
  const std::int64_t size =
      run.Size >= kMinRunSize && run.Size <= kMaxRunSize ? run.Size : defaultSize;
  const std::int64_t halfPoints = scaled(size, 2);
  out += "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.B) out += "<w:b/><w:bCs/>";
  if (isHexColour(run.Color)) {
    out += "<w:color w:val=\"";
    out += run.Color;
    out += "\"/>";
  }
  out += "<w:sz w:val=\"";
  appendInt(out, halfPoints);
  out += "\"/><w:szCs w:val=\"";
  appendInt(out, halfPoints);
  out += "\"/><w:rtl/></w:rPr>";
  std::string_view text = run.Text;
  for (bool first = true;; first = false) {
    if (!first) out += "<w:br/>";
    const std::size_t lf = text.find('\n');
    out += "<w:t xml:space=\"preserve\">";
    appendXmlText(out, text.substr(0, lf));
    out += "</w:t>";
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  out += "</w:r>";
}

void appendParaXMLKeep(std::string& out, PictureList& pictures, const std::vector<DocRun>& runs,
                       std::string_view style, std::string_view align, std::int64_t defaultSize,
                       std::int64_t spaceAfter, bool keepNext, std::string_view shade,
                       std::string_view frame) {
  out += "<w:p><w:pPr>";
  if (!style.empty()) {
    out += "<w:pStyle w:val=\"";
    out += style;
    out += "\"/>";
  }
  if (keepNext) out += "<w:keepNext/>";
  if (isHexColour(frame)) {
    out += "<w:pBdr>";
    for (std::string_view side : {"top", "left", "bottom", "right"}) {
      out += "<w:";
      out += side;
      out += " w:val=\"single\" w:sz=\"";
      appendInt(out, kFrameEighths);
      out += "\" w:space=\"";
      appendInt(out, kFrameSpacePoints);
      out += "\" w:color=\"";
      out += frame;
      out += "\"/>";
    }
    out += "</w:pBdr>";
  }
  if (isHexColour(shade)) {
    out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"";
    out += shade;
    out += "\"/>";
  }
  out += "<w:bidi/><w:spacing w:before=\"0\" w:after=\"";
  appendInt(out, scaled(spaceAfter, kTwipsPerPoint));
  out += "\"/>";
  if (align == "center") out += "<w:jc w:val=\"center\"/>";
  out += "</w:pPr>";
  for (const DocRun& run : runs) appendRunXML(out, pictures, defaultSize, run);
  out += "</w:p>";
}

std::string runXML(PictureList& pictures, std::int64_t defaultSize, const DocRun& run) {
  std::string out;
  appendRunXML(out, pictures, defaultSize, run);
  return out;
}

std::string paraXMLKeep(PictureList& pictures, const std::vector<DocRun>& runs,
                        std::string_view style, std::string_view align, std::int64_t defaultSize,
                        std::int64_t spaceAfter, bool keepNext) {
  std::string out;
  appendParaXMLKeep(out, pictures, runs, style, align, defaultSize, spaceAfter, keepNext);
  return out;
}

std::string picXML(PictureList& pictures, const DocRun& run) {
  std::string out;
  appendPicXML(out, pictures, run);
  return out;
}

std::string picRels(const PictureList& pictures) {
  std::string out;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    out += "<Relationship Id=\"img" + n +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
           "Target=\"media/pic" +
           n + "." + pictures[i].Ext + "\"/>\n";
  }
  return out;
}

}  // namespace pelorin
