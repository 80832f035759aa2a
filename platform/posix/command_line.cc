#include "platform/command_line.h"

namespace pelorin::platform {

std::optional<std::filesystem::path> fileArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr || argv[i][0] == '\0' || argv[i][0] == '-') continue;
    return std::filesystem::path(argv[i]);
  }
  return std::nullopt;
}

}  // namespace pelorin::platform
