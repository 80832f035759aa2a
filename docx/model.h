#pragma once
// The document model a page sends for a Word file: blocks of paragraphs,
// headings, page breaks and tables, all right to left. Sizes are in points,
// colours are six hexadecimal digits without "#". Values outside their
// ranges are kept as sent; the writer applies the fallbacks.
#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

// A stretch of text with one look, or one picture when `Img` is not empty.
struct DocRun {
  std::string Text;
  std::string Img;  // "data:image/png;base64,..." or "data:image/jpeg;base64,..."
  std::int64_t W = 0;
  std::int64_t H = 0;
  bool B = false;
  std::string Color;
  std::int64_t Size = 0;
};

struct DocCell {
  std::vector<std::vector<DocRun>> Paras;
  std::string Shade;
};

struct DocBlock {
  std::string T;  // "p", "h1", "h2", "table" or "break"; anything else writes nothing
  std::vector<DocRun> Runs;
  std::string Align;
  std::vector<std::vector<DocCell>> Rows;
  bool Head = false;
  std::vector<std::int64_t> Widths;
  std::int64_t Height = 0;
  std::string Border;
  std::int64_t Space = 0;
  bool Keep = false;
  bool Center = false;
  std::string Shade;  // "p", "h1", "h2": the fill of the paragraph's band
  std::string Frame;  // "p", "h1", "h2": the colour of a line around it
};

struct Doc {
  std::string Title;
  std::string Credit;
  std::vector<DocBlock> Blocks;
};

}  // namespace pelorin
