#include "platform/environment.h"

#include <stdlib.h>

#include "platform/win32/wide.h"

namespace pelorin::platform {

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  // Through the C run-time, which keeps its own copy for getenv and passes
  // the change on to the process's environment; an empty value removes.
  ::_wputenv_s(widen(name).c_str(), value ? widen(*value).c_str() : L"");
}

}  // namespace pelorin::platform
