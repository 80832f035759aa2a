#include "shell/folders.h"

#include <sys/stat.h>

#include <system_error>

#include "shell/app.h"
#include "shell/platform.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0755;

// The system's folder + the data folder name; the temporary folder stands in
// when the system names none.
fs::path underAppFolder(const fs::path& systemFolder) {
  fs::path base = systemFolder;
  if (base.empty()) {
    std::error_code ec;
    base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
  }
  return base / kApp.dataFolderName;
}

// Makes `path` and its missing parents; failures are left for the first
// write into it to report.
void makeFolders(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  if (path.has_parent_path() && path.parent_path() != path) makeFolders(path.parent_path());
  ::mkdir(path.c_str(), kFolderMode);
}

}  // namespace

fs::path configDir() { return underAppFolder(platform::roamingDataHome()); }

fs::path savedDir() { return configDir() / "saved"; }

fs::path documentsDir() { return platform::documentsDir(); }

fs::path outputDir() {
  fs::path path = documentsDir() / kApp.outputFolderName;
  makeFolders(path);
  return path;
}

fs::path localDir() { return underAppFolder(platform::localDataHome()); }

}  // namespace pelorin
