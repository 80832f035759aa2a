#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding to whole groups of four).
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// The bytes of `text`, or none when it is not whole padded groups of the
// standard alphabet (no white space, no padding inside).
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace pelorin
