#pragma once
// A fresh folder under the temporary folder, removed with all it holds when
// the test ends.
#include <filesystem>

namespace pelorin::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pelorin::testing
