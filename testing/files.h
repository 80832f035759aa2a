#pragma once
// Whole files read and written in one call.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin::testing {

// Makes the missing folders above `path` too.
void writeFile(const std::filesystem::path& path, std::string_view text);
// "" when the file cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace pelorin::testing
