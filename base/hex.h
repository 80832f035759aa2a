#pragma once
// Hexadecimal digits.
#include <cstddef>
#include <string>

namespace pelorin {

// Each byte as two lower-case hex digits, the high half first.
std::string lowerHex(const unsigned char* bytes, std::size_t size);
// Appends `byte` as two upper-case hex digits, the high half first (the form
// percent-encoding uses).
void appendUpperHex(std::string& out, unsigned char byte);
bool isLowerHexDigit(char c);

}  // namespace pelorin
