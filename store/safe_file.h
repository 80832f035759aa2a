#pragma once
// File naming and safe writing: stems for new files, free paths, writes that
// never leave a half-written target, and random ids.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/result.h"

namespace pelorin {

// A file-name stem made from a title the user typed; `fallback` when nothing
// is left of it. Characters Windows refuses and control characters become
// spaces, marks that reorder the text shown are left out, and a stem that
// Windows would take for a device ("CON", "aux.txt", "com1 ") gets "_"
// after the device name ("CON_", "aux_.txt").
std::string safeName(std::string_view name, std::string_view fallback);

// A path in `folder` for stem + extension that did not exist when looked up:
// "X.pdf", "X (2).pdf", "X (3).pdf", ... None when lookups keep failing for
// another reason than "does not exist" (an unreadable folder).
std::optional<std::filesystem::path> freePath(const std::filesystem::path& folder,
                                              std::string_view stem, std::string_view extension);

// Writes `bytes` into a new file in `folder` under the free name for stem +
// extension (as freePath gives it). The bytes go to a file under a
// temporary name first (see tempFileName), which is moved to the name only
// when whole and never over anything there: a name another writer took
// meanwhile makes it move on to the next free one. A process cut off
// part-way leaves at most a temporary file, never a cut one under the name.
// A write that fails leaves no file behind. The path written, or the failure.
StoreResult<std::filesystem::path> writeNewFile(const std::filesystem::path& folder,
                                                std::string_view stem, std::string_view extension,
                                                std::string_view bytes);

// Moves the whole file `temp` (in `folder`) to the free name for stem +
// extension, never replacing a file; `temp` is gone afterwards, moved or
// removed on failure. The path it now has, or the failure.
StoreResult<std::filesystem::path> placeNewFile(const std::filesystem::path& folder,
                                                std::string_view stem, std::string_view extension,
                                                const std::filesystem::path& temp);

// A fresh name for a file in the making in the output folder:
// ".pelorin-" + 20 hex digits + ".tmp". Hidden, and no name a user gives.
std::string tempFileName();
bool isTempFileName(std::string_view name);

// Removes the files in the making that a process cut off left in the output
// folder: files and links directly in `folder` named as tempFileName gives;
// nothing else, and never a folder.
void removeOutputLeftovers(const std::filesystem::path& folder);

// The largest file the program reads back: what a request body may carry
// (40 MiB). A larger draft, game or preferences file is not one it wrote,
// and reads as missing.
inline constexpr std::size_t kMaxStoredBytes = 40u << 20;

// Writes `bytes` to path + ".tmp", flushes it to disk and renames it over
// `path`, then flushes the folder. Writes of one path are serialised within
// the process. The file system's own error text on failure.
std::optional<std::string> writeFileSafe(const std::filesystem::path& path, std::string_view bytes);

// Removes what writeFileSafe leaves behind when the process is cut off
// mid-write: files (or links) named *.json.tmp directly in `folder`.
void removeLeftoverTemps(const std::filesystem::path& folder);

// 20 lower-case hex digits from 10 random bytes.
std::string newID();
// True when `id` is exactly 20 lower-case hex digits.
bool isID(std::string_view id);

}  // namespace pelorin
