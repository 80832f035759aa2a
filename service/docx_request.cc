#include "service/docx_request.h"

#include <limits>

namespace pelorin {

namespace {

using Json = nlohmann::json;

// Each reader leaves `out` as it is for a missing member or null, and
// returns false for a value of the wrong type.

bool read(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const Json::string_t&>();
  return true;
}

bool read(const Json& v, bool& out) {
  if (v.is_null()) return true;
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// Whole numbers only; one too large for 64 bits is held at the top, where
// every range check of the writer refuses it anyway.
bool read(const Json& v, std::int64_t& out) {
  if (v.is_null()) return true;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    out = u > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<std::int64_t>();
  return true;
}

bool read(const Json& v, DocRun& out);
bool read(const Json& v, DocCell& out);
bool read(const Json& v, DocBlock& out);
bool read(const Json& v, Doc& out);

// A run with neither text nor picture shows nothing and is not kept, so a
// body of empty runs costs no model and no document text.
bool read(const Json& v, std::vector<DocRun>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (const Json& item : v) {
    DocRun run;
    if (!read(item, run)) return false;
    if (!run.Text.empty() || !run.Img.empty()) out.push_back(std::move(run));
  }
  return true;
}

template <typename T>
bool read(const Json& v, std::vector<T>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  out.resize(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!read(v[i], out[i])) return false;
  }
  return true;
}

// REQUIRES: `object` is an object.
template <typename T>
bool member(const Json& object, const char* key, T& out) {
  const auto it = object.find(key);
  return it == object.end() || read(*it, out);
}

bool read(const Json& v, DocRun& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return member(v, "text", out.Text) && member(v, "img", out.Img) && member(v, "w", out.W) &&
         member(v, "h", out.H) && member(v, "b", out.B) && member(v, "color", out.Color) &&
         member(v, "size", out.Size);
}

bool read(const Json& v, DocCell& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return member(v, "paras", out.Paras) && member(v, "shade", out.Shade);
}

bool read(const Json& v, DocBlock& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return member(v, "t", out.T) && member(v, "runs", out.Runs) && member(v, "align", out.Align) &&
         member(v, "rows", out.Rows) && member(v, "head", out.Head) &&
         member(v, "widths", out.Widths) && member(v, "height", out.Height) &&
         member(v, "border", out.Border) && member(v, "space", out.Space) &&
         member(v, "keep", out.Keep) && member(v, "center", out.Center) &&
         member(v, "shade", out.Shade) && member(v, "frame", out.Frame);
}

bool read(const Json& v, Doc& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return member(v, "title", out.Title) && member(v, "credit", out.Credit) &&
         member(v, "blocks", out.Blocks);
}

}  // namespace

std::optional<DocxRequest> readDocxRequest(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  DocxRequest request;
  if (!member(body, "name", request.Name) || !member(body, "doc", request.Document)) {
    return std::nullopt;
  }
  return request;
}

}  // namespace pelorin
