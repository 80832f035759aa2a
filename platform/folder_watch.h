#pragma once
// Change notification for folders: whether the entries of a folder may have
// changed since an earlier look, told without reading the folder.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelorin::platform {

// A mark of the folder's state that moves whenever one of its entries is
// made, removed, renamed, written or has its record changed, by this
// process or any other. The system records a change before the call that
// makes it returns, so a mark taken after a change differs from every mark
// taken before it; marks never repeat. The first call for a folder starts
// watching it. None when the folder cannot be watched (it is missing, or
// the system refuses): then only reading the folder tells.
// Changes made to a file through a path outside the folder (a link to it
// from elsewhere) are not seen.
std::optional<std::uint64_t> folderMark(const std::filesystem::path& folder);

}  // namespace pelorin::platform
