#include "store/folders.h"

#include <system_error>

#include "base/app.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

fs::path configDir() { return underAppFolder(platform::roamingDataHome()); }

fs::path savedDir() { return configDir() / "saved"; }

fs::path documentsDir() { return platform::documentsDir(); }

fs::path outputDir() {
  fs::path path = documentsDir() / kApp.outputFolderName;
  // A failure is left for the first write into the folder to report.
  platform::makeFolders(path);
  return path;
}

fs::path localDir() { return underAppFolder(platform::localDataHome()); }

}  // namespace pelorin
