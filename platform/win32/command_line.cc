#include "platform/command_line.h"

// <windows.h> comes first: <shellapi.h> builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace pelorin::platform {

std::optional<std::filesystem::path> fileArgument(int, char**) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> file;
  for (int i = 1; i < count && !file; ++i) {
    if (args[i][0] == L'\0' || args[i][0] == L'-') continue;
    file = std::filesystem::path(args[i]);
  }
  LocalFree(args);
  return file;
}

}  // namespace pelorin::platform
