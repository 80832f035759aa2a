#include "testing/temp_dir.h"

#include <stdexcept>
#include <system_error>

#include "base/hex.h"
#include "platform/random.h"

namespace pelorin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // create_directory makes the folder only when nothing has its name, so a
  // folder made here is ours alone.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[8];
    if (!platform::randomBytes(bytes, sizeof bytes)) break;
    fs::path candidate = fs::temp_directory_path() / ("pelorin-test-" + lowerHex(bytes, 8));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace pelorin::testing
