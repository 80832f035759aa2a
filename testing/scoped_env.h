#pragma once
// Environment variables changed for one test and put back as they were when
// it ends, set or unset.
#include <map>
#include <optional>
#include <string>

namespace pelorin::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  // `value` none unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace pelorin::testing
