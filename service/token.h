#pragma once
// The page token: every API call must carry it.
#include <string>
#include <string_view>

namespace pelorin {

// 48 lower-case hex characters from 24 random bytes. Ends the process when
// the system has no random source: a guessable token would guard nothing.
std::string newToken();

// Compares in a time that depends only on the lengths, never on where the
// texts differ. An empty token matches nothing.
bool sameToken(std::string_view given, std::string_view token);

}  // namespace pelorin
