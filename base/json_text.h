#pragma once
// JSON texts as the pages may send them. The game model cuts texts by UTF-16
// units, so a string may hold an escaped surrogate that is not half of a
// pair, and a number may be beyond a double: both are valid JSON, which
// nlohmann refuses to parse.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace pelorin {

// The deepest nesting of objects and arrays any JSON the program reads may
// have. nlohmann copies and compares values recursively, so a deeper value
// could end a worker's stack; a game record nests about six levels and a
// Word request ten.
inline constexpr std::size_t kMaxJsonDepth = 64;
// The most objects and arrays a text may hold for parseJsonText to build a
// value of it. Each costs about 80 bytes once parsed from as little as three
// ("{},"), so this bounds what a small text can make the parser allocate.
inline constexpr std::size_t kMaxJsonContainers = 1u << 19;

// The nesting depth and the number of objects and arrays of a text, found
// by counting brackets outside strings: no recursion, no allocation, and no
// check that the text is JSON.
struct JsonShape {
  std::size_t depth = 0;
  std::size_t containers = 0;
};
JsonShape jsonShape(std::string_view text);

// True when `text` is exactly one JSON value with optional white space
// around it (UTF-8, strings with any \u escapes, numbers of any size), nested
// at most kMaxJsonDepth deep. Iterative: any depth is checked without
// recursion.
bool isJsonText(std::string_view text);

// `text` parsed when isJsonText(text) and it holds at most
// kMaxJsonContainers objects and arrays, else a discarded value. An escaped
// surrogate that is not half of a pair reads as U+FFFD, and a number beyond
// a double as 0; the text itself is what gets stored, never this value.
nlohmann::json parseJsonText(std::string_view text);

}  // namespace pelorin
