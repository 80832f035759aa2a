#pragma once
// Lookups shared by the POSIX files of the platform layer.
#include <filesystem>
#include <string>

namespace pelorin::platform {

// The value of an environment variable, or "" when unset.
std::string env(const char* name);

// The full path of `name` on $PATH, or "" when it is not there.
std::string findOnPath(const std::string& name);

}  // namespace pelorin::platform
