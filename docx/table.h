#pragma once
// WordprocessingML of a table block: fixed layout, as wide as the text area
// of an A4 page, columns right to left, rows never split, followed by one
// small empty paragraph.
#include <cstdint>
#include <string>
#include <vector>

#include "docx/model.h"
#include "docx/paragraph.h"

namespace pelorin {

// Width of every table, in twentieths of a point.
inline constexpr std::int64_t kTableWidth = 10200;

// Column widths in twentieths of a point for `columns` columns: an entry of
// `widths` above 0 is a percentage of the table width, a missing or other
// entry takes an equal share.
std::vector<std::int64_t> columnWidths(const std::vector<std::int64_t>& widths,
                                       std::size_t columns);

// The table and the paragraph after it; empty when no row has a cell.
// Pictures in cells join `pictures` row by row, cell by cell.
std::string tableXML(PictureList& pictures, const DocBlock& block);
void appendTableXML(std::string& out, PictureList& pictures, const DocBlock& block);

}  // namespace pelorin
