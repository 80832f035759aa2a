#pragma once
// The JSON body reader. Members that must be kept byte for byte are handed
// out as spans of the request text and never re-serialised.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "service/api.h"

namespace pelorin {

// The text of the first JSON value at the start of `body` (leading and
// trailing white space excluded); anything after it is not read.
// None when the body is empty, too large, or does not start with valid JSON.
std::optional<std::string_view> readJsonValue(const ApiRequest& request);

// The same value, parsed. None under the same conditions.
std::optional<nlohmann::json> readJson(const ApiRequest& request);

// REQUIRES: `object` is a valid JSON text (as readJsonValue gives it).
// The text of the member `key` when `object` is an object that has it (the
// last one when the key repeats; keys are compared after unescaping).
std::optional<std::string_view> memberText(std::string_view object, std::string_view key);

// A text member of an object body, as the records of the endpoints read them:
// a missing member or null reads as "", a member of another type is a wrong
// shape (none). None too when `value` is not an object.
std::optional<std::string> textMember(const nlohmann::json& value, const char* key);

}  // namespace pelorin
