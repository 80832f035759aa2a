#pragma once
// The JSON body reader of the endpoints.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/api.h"

namespace pelorin {

// The text of the first JSON value of the body (see firstJsonValue). None
// when the body is empty, went past the size cap, or does not start with
// valid JSON.
std::optional<std::string_view> readJsonValue(const ApiRequest& request);

// The same value, parsed. None under the same conditions.
std::optional<nlohmann::json> readJson(const ApiRequest& request);

// A text member of a record body, read without parsing the rest of it (a
// game can be megabytes): missing or null is "", another type, or a body
// that is not an object, is a wrong shape (none). A null body is an empty
// record. REQUIRES: `body` is valid JSON (as readJsonValue gives it).
std::optional<std::string> recordText(std::string_view body, const char* key);

// What the job requests carry: `data` as sent ("null" when it is missing)
// and `parts`, a list of texts, or none when it is missing or null.
struct JobRequest {
  std::string data = "null";
  std::optional<std::vector<std::string>> parts;
};

// The job members of a record body; a null body is an empty record. None
// when the body is no record or `parts` is neither null nor a list of texts.
// REQUIRES: `body` is valid JSON (as readJsonValue gives it).
std::optional<JobRequest> readJobRequest(std::string_view body);

}  // namespace pelorin
