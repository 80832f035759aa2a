#include "testing/scoped_env.h"

#include <cstdlib>

#include "platform/environment.h"

namespace pelorin::testing {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) platform::setEnvironmentVariable(name, value);
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  platform::setEnvironmentVariable(name, value);
}

}  // namespace pelorin::testing
