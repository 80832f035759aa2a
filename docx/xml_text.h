#pragma once
// XML character data from arbitrary bytes.
#include <string>
#include <string_view>

namespace pelorin {

// `s` escaped as XML character data: & < > " ' and tab, line feed and
// carriage return become references; characters XML cannot hold (controls,
// U+FFFE, U+FFFF) and every byte that is not part of valid UTF-8 become
// U+FFFD, one per byte.
std::string xmlText(std::string_view s);

// Appends xmlText(s) to `out`.
void appendXmlText(std::string& out, std::string_view s);

}  // namespace pelorin
