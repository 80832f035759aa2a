#include "platform/posix/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string findOnPath(const std::string& name) {
  std::string path = env("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry means the current folder; a program never looks there.
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / name;
      if (isExecutableFile(candidate)) return candidate.string();
    }
    start = end + 1;
  }
  return "";
}

}  // namespace pelorin::platform
