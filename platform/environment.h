#pragma once
// Changes to the process's environment (reading it is std::getenv).
#include <optional>
#include <string>

namespace pelorin::platform {

// Sets `name` to `value`, or removes it when `value` is none.
// REQUIRES: no other thread reads or changes the environment meanwhile.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace pelorin::platform
