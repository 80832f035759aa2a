#pragma once
// JSON texts as the pages may send them. The game model cuts texts by UTF-16
// units, so a string may hold an escaped surrogate that is not half of a
// pair, and a number may be beyond a double: both are valid JSON, which
// nlohmann refuses to parse.
#include <nlohmann/json.hpp>
#include <string_view>

namespace pelorin {

// True when `text` is exactly one JSON value with optional white space
// around it (UTF-8, strings with any \u escapes, numbers of any size).
// Iterative: any depth of nesting is checked without recursion.
bool isJsonText(std::string_view text);

// `text` parsed when isJsonText(text), else a discarded value. An escaped
// surrogate that is not half of a pair reads as U+FFFD, and a number beyond
// a double as 0; the text itself is what gets stored, never this value.
nlohmann::json parseJsonText(std::string_view text);

}  // namespace pelorin
