#pragma once
// The .docx package of a document: the fixed parts of a WordprocessingML
// file (A4 portrait, right to left, Arial, Hebrew), the body made from the
// blocks, a footer with the credit line, and the pictures, zipped in memory.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model.h"
#include "docx/paragraph.h"

namespace pelorin {

struct DocxResult {
  std::string bytes;                 // the package, when `error` is not set
  std::optional<std::string> error;  // the ZIP writer's error
};

// Builds are independent of each other: each keeps its own picture list, so
// any number may run at once.
DocxResult makeDocx(std::string_view title, std::string_view credit,
                    const std::vector<DocBlock>& blocks);

// The same, with the creation time written into the core properties given.
DocxResult makeDocx(std::string_view title, std::string_view credit,
                    const std::vector<DocBlock>& blocks,
                    std::chrono::system_clock::time_point made);

// The main document's body markup (without the section properties), with
// the pictures its runs add, in order.
std::string bodyXML(const std::vector<DocBlock>& blocks, PictureList& pictures);

// "YYYY-MM-DDThh:mm:ssZ" in UTC.
std::string w3cdtf(std::chrono::system_clock::time_point t);

}  // namespace pelorin
