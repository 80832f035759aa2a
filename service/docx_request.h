#pragma once
// The Word request of "/api/docx": the wished file name and the document
// model, read from JSON member by member.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "docx/model.h"

namespace pelorin {

// The most objects and lists a Word request may hold (blocks, runs, rows,
// cells, paragraphs, and the members around them). Each costs far more
// memory once read and written than the few bytes it takes to send, so a
// request past it is refused before it is parsed; a printed kit of a large
// game holds a few tens of thousands.
inline constexpr std::size_t kMaxDocxContainers = 200000;

struct DocxRequest {
  std::string Name;
  Doc Document;
};

// The request in `body`, or none when a member has the wrong JSON type
// (text where an integer belongs, a number with a fraction, ...) or the body
// is not an object. A missing member or null reads as its empty value;
// members not in the model are ignored. Values out of range are kept as
// sent: the writer applies the fallbacks. Runs with neither text nor picture
// are left out.
std::optional<DocxRequest> readDocxRequest(const nlohmann::json& body);

}  // namespace pelorin
