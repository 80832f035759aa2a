#include "store/exports.h"

#include "platform/files.h"
#include "store/safe_file.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Names taken between a lookup and the write, before giving up: only other
// writes racing for the same names take them.
constexpr int kMaxRaces = 1000;

}  // namespace

StoreResult<fs::path> writeNewOutput(const fs::path& folder, std::string_view stem,
                                     std::string_view extension, std::string_view bytes) {
  for (int race = 0; race < kMaxRaces; ++race) {
    auto path = freePath(folder, stem, extension);
    if (!path)
      return StoreFailure{StoreFailure::Kind::kWriteFailed, "no free name in " + folder.string()};
    auto written = platform::writeNewFile(*path, bytes);
    switch (written.outcome) {
      case platform::NewFileOutcome::kWritten:
        return *path;
      case platform::NewFileOutcome::kTaken:
        break;
      case platform::NewFileOutcome::kFailed:
        return StoreFailure{StoreFailure::Kind::kWriteFailed, written.error};
    }
  }
  return StoreFailure{StoreFailure::Kind::kWriteFailed, "no free name in " + folder.string()};
}

}  // namespace pelorin
