#pragma once
// Files and folders where std::filesystem is not enough: durable
// replacement, stamps that tell whether a file changed, lookups that do not
// follow links, and one error text per failure.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::platform {

// Makes `folder` and its missing parents. None on success (also when it is
// there already); else the system's text, naming the path.
std::optional<std::string> makeFolders(const std::filesystem::path& folder);

// Writes `bytes` to a new file at `temp` (whatever is there is removed
// first, and a link there is never followed), flushes it to disk, renames it
// over `target` and flushes the folder, so that after a crash `target` holds
// either its old or its new content. On failure `temp` is gone, `target` is
// untouched, and the text names the step and the path.
// REQUIRES: the folder of both exists; `temp` is beside `target`.
std::optional<std::string> replaceFile(const std::filesystem::path& temp,
                                       const std::filesystem::path& target, std::string_view bytes);

// What tells one file from another, and a changed file from the same file
// unchanged.
struct FileStamp {
  bool regular = false;  // a plain file (not a folder, device, ...)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;  // since the epoch
  long modifiedNanos = 0;
  std::int64_t changedSeconds = 0;  // the file's own record last changed
  long changedNanos = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` leads to (links are followed); none when
// there is none.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// The whole content of a regular file of at most `maxBytes`; none when it
// cannot be opened or read, is anything but a regular file where the path
// leads (a folder, a device, a pipe), or is larger. Opening never waits (a
// pipe with no writer). `stamp`, when given, gets the stamp of the file
// actually read, even if the path is replaced meanwhile.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                    FileStamp* stamp = nullptr);

// Up to the first `maxBytes` of a regular file of any size, under the same
// rules as readFile otherwise.
std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t maxBytes);

enum class PathLookup {
  kMissing,  // nothing has that name
  kTaken,    // something has it (a link counts, even a dangling one)
  kFailed,   // the lookup itself failed (an unreadable folder)
};
PathLookup lookUp(const std::filesystem::path& path);

enum class NewFileOutcome {
  kWritten,
  kTaken,   // something has that name already (a link counts); nothing was touched
  kFailed,  // see `error`; no file is left under the name
};
struct NewFileResult {
  NewFileOutcome outcome;
  std::string error;  // for kFailed: the system's text, naming the step and the path
};
// Makes the file `path` only when nothing has that name, checked and made in
// one step, and writes `bytes` into it. A write that fails part-way removes
// the file again, so no partly written file stays under the name.
// REQUIRES: the folder exists.
NewFileResult createFile(const std::filesystem::path& path, std::string_view bytes);

// Removes a file or a link; never a folder. False when nothing was removed.
bool removeFile(const std::filesystem::path& path);

enum class MoveResult {
  kMoved,
  kTaken,   // something has the new name; nothing was moved
  kFailed,  // *error says why
};
// Renames `from` to `to` in the same folder, never replacing anything
// under `to`.
MoveResult moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string* error);

}  // namespace pelorin::platform
