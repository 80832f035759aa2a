#pragma once
// UTF-8 to code points and back.
#include <string>
#include <string_view>

namespace pelorin {

// Bytes that do not form a well-formed UTF-8 sequence read as U+FFFD each.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// The Unicode white space: the ASCII spaces, NEL, and the space separators.
bool isUnicodeSpace(char32_t c);

}  // namespace pelorin
