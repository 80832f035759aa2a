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

}  // namespace pelorin
