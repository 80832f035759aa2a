#pragma once
// The files under web/, built into the program (see scripts/embed.cmake).
#include <string_view>

namespace pelorin {

// The bytes of the built-in file at `name`, a path relative to web/
// ("base/base.css"), or "core.js" for the joined core script.
// Empty when there is no such file.
std::string_view asset(std::string_view name);

}  // namespace pelorin
