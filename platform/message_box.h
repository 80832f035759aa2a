#pragma once
// A message for the user when there is no page to show it in.
#include <string>

namespace pelorin::platform {

// A modal information message with the program's title; returns when closed.
void messageBox(const std::string& text);

}  // namespace pelorin::platform
