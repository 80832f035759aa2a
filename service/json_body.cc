#include "service/json_body.h"

#include "base/json_span.h"
#include "base/json_text.h"

namespace pelorin {

std::optional<std::string_view> readJsonValue(const ApiRequest& request) {
  if (request.bodyTooLarge) return std::nullopt;
  return firstJsonValue(request.body);
}

std::optional<nlohmann::json> readJson(const ApiRequest& request) {
  std::optional<std::string_view> text = readJsonValue(request);
  if (!text) return std::nullopt;
  nlohmann::json value = parseJsonText(*text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> recordText(std::string_view body, const char* key) {
  if (body == "null") return std::string();
  if (body.empty() || body.front() != '{') return std::nullopt;
  std::optional<std::string_view> member = memberText(body, key);
  if (!member) return std::string();
  nlohmann::json value = parseJsonText(*member);
  if (value.is_discarded()) return std::nullopt;
  nlohmann::json record = nlohmann::json::object();
  record[key] = std::move(value);
  return textMember(record, key);
}

std::optional<JobRequest> readJobRequest(std::string_view body) {
  JobRequest out;
  if (body == "null") return out;
  if (body.empty() || body.front() != '{') return std::nullopt;
  if (auto data = memberText(body, "data")) out.data = std::string(*data);
  std::optional<std::string_view> parts = memberText(body, "parts");
  if (!parts) return out;
  nlohmann::json list = parseJsonText(*parts);
  if (list.is_null()) return out;
  if (!list.is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& id : list) {
    if (!id.is_string()) return std::nullopt;
    ids.push_back(id.get<std::string>());
  }
  out.parts = std::move(ids);
  return out;
}

}  // namespace pelorin
