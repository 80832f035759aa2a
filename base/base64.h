#pragma once
// Standard Base64 (RFC 4648, with padding).
#include <string>
#include <string_view>

namespace pelorin {

std::string base64(std::string_view bytes);

}  // namespace pelorin
