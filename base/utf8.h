#pragma once
// UTF-8 to code points and back.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin {

// Bytes that do not form a well-formed UTF-8 sequence read as U+FFFD each.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// The Unicode white space: the ASCII spaces, NEL, and the space separators.
bool isUnicodeSpace(char32_t c);

// Paths from and to UTF-8 text. A path's narrow form is UTF-8 on POSIX but
// the ANSI code page on Windows, where a Hebrew name would not survive
// path(std::string) or path.string(); these are right on both.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Path(const std::filesystem::path& path);

}  // namespace pelorin
