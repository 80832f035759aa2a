#pragma once
// Spans of JSON text. A member that must be kept byte for byte is handed out
// as a span of the text it came in and never re-serialised.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// The four white-space characters of the JSON grammar.
bool isJsonSpace(char c);

// `text` without JSON white space at either end, and without the UTF-8 byte
// order mark that an editor may put in front of a file changed by hand.
std::string_view trimJsonSpace(std::string_view text);

// The text of the first JSON value at the start of `text` (leading and
// trailing white space excluded); anything after it is not read. None when
// `text` is empty or does not start with valid JSON.
std::optional<std::string_view> firstJsonValue(std::string_view text);

// REQUIRES: `object` is a valid JSON text (as firstJsonValue gives it).
// The text of the member `key` when `object` is an object that has it (the
// last one when the key repeats; keys are compared after unescaping).
std::optional<std::string_view> memberText(std::string_view object, std::string_view key);

// A text member of a record: a missing member or null reads as "", a member
// of another type is a wrong shape (none). A null value is an empty record;
// any other value that is not an object is a wrong shape.
std::optional<std::string> textMember(const nlohmann::json& value, const char* key);

}  // namespace pelorin
