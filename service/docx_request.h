#pragma once
// The Word request of "/api/docx": the wished file name and the document
// model, read from JSON member by member.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "docx/model.h"

namespace pelorin {

struct DocxRequest {
  std::string Name;
  Doc Document;
};

// The request in `body`, or none when a member has the wrong JSON type
// (text where an integer belongs, a number with a fraction, ...) or the body
// is not an object. A missing member or null reads as its empty value;
// members not in the model are ignored. Values out of range are kept as
// sent: the writer applies the fallbacks.
std::optional<DocxRequest> readDocxRequest(const nlohmann::json& body);

}  // namespace pelorin
