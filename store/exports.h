#pragma once
// New output files: a free name in the output folder, taken and written in
// one step, so that two writes never share a name and a failed write leaves
// nothing behind.
#include <filesystem>
#include <string_view>

#include "store/result.h"

namespace pelorin {

// Writes `bytes` to a new file in `folder` named stem + extension, or
// stem + " (2)" + extension and so on when the name is taken, also when
// another write takes it between the lookup and the write. Never replaces a
// file. On failure no file of this write is left (kWriteFailed, with the
// system's text).
StoreResult<std::filesystem::path> writeNewOutput(const std::filesystem::path& folder,
                                                  std::string_view stem, std::string_view extension,
                                                  std::string_view bytes);

}  // namespace pelorin
