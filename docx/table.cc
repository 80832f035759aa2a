#include "docx/table.h"

#include <algorithm>

namespace pelorin {

namespace {

constexpr std::int64_t kCellRunSize = 11;
constexpr std::int64_t kCellSpaceAfter = 2;
// The paragraph that must follow a table. Its mark is 1 pt high, so that a
// table ending at the foot of a page never pushes it onto a page of its own,
// which a page break after it would leave blank; its 12 pt after keep the
// gap of a text line under the table.
constexpr std::string_view kAfterTable =
    "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"240\"/>"
    "<w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr></w:p>";
constexpr std::int64_t kTwipsPerPoint = 20;

const std::vector<DocRun> kNoRuns;

}  // namespace

std::vector<std::int64_t> columnWidths(const std::vector<std::int64_t>& widths,
                                       std::size_t columns) {
  std::vector<std::int64_t> out(columns);
  if (columns == 0) return out;
  const std::int64_t share = kTableWidth / static_cast<std::int64_t>(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    // entry × 10200 / 100, cut toward zero, is entry × 102.
    out[i] = i < widths.size() && widths[i] > 0 ? scaled(widths[i], kTableWidth / 100) : share;
  }
  return out;
}

void appendTableXML(std::string& out, PictureList& pictures, const DocBlock& block) {
  std::size_t columns = 0;
  for (const auto& row : block.Rows) columns = std::max(columns, row.size());
  if (columns == 0) return;
  const std::vector<std::int64_t> widths = columnWidths(block.Widths, columns);

  const std::string line = block.Border == "dashed" ? "dashed" : "single";
  const std::string edge = " w:val=\"" + line + "\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
  out += "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>";
  for (const char* name : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += name;
    out += edge;
  }
  out +=
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>"
      "<w:top w:w=\"60\" w:type=\"dxa\"/><w:left w:w=\"100\" w:type=\"dxa\"/>"
      "<w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/>"
      "</w:tblCellMar></w:tblPr><w:tblGrid>";
  std::vector<std::string> widthText;
  widthText.reserve(columns);
  for (std::int64_t w : widths) {
    widthText.push_back(std::to_string(w));
    out += "<w:gridCol w:w=\"" + widthText.back() + "\"/>";
  }
  out += "</w:tblGrid>";

  std::string heightProp;
  if (block.Height > 0) {
    heightProp = "<w:trHeight w:val=\"" + std::to_string(scaled(block.Height, kTwipsPerPoint)) +
                 "\" w:hRule=\"atLeast\"/>";
  }
  const std::string_view align = block.Center ? "center" : "";
  const DocCell emptyCell;
  for (std::size_t j = 0; j < block.Rows.size(); ++j) {
    const auto& row = block.Rows[j];
    const bool keepNext = block.Keep && j + 1 < block.Rows.size();
    out += "<w:tr><w:trPr><w:cantSplit/>";
    if (j == 0 && block.Head) out += "<w:tblHeader/>";
    out += heightProp;
    out += "</w:trPr>";
    for (std::size_t i = 0; i < columns; ++i) {
      const DocCell& cell = i < row.size() ? row[i] : emptyCell;
      out += "<w:tc><w:tcPr><w:tcW w:w=\"";
      out += widthText[i];
      out += "\" w:type=\"dxa\"/>";
      if (isHexColour(cell.Shade)) {
        out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"";
        out += cell.Shade;
        out += "\"/>";
      }
      if (block.Center) out += "<w:vAlign w:val=\"center\"/>";
      out += "</w:tcPr>";
      if (cell.Paras.empty()) {
        appendParaXMLKeep(out, pictures, kNoRuns, "", align, kCellRunSize, kCellSpaceAfter,
                          keepNext);
      }
      for (const auto& para : cell.Paras) {
        appendParaXMLKeep(out, pictures, para, "", align, kCellRunSize, kCellSpaceAfter, keepNext);
      }
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  out += kAfterTable;
}

std::string tableXML(PictureList& pictures, const DocBlock& block) {
  std::string out;
  appendTableXML(out, pictures, block);
  return out;
}

}  // namespace pelorin
