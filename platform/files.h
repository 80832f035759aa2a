#pragma once
// Files and folders where std::filesystem is not enough: durable
// replacement, stamps that tell whether a file changed, lookups that do not
// follow links, and one error text per failure.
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

// The whole content of a file; none when it cannot be opened or read (a
// folder cannot). `stamp`, when given, gets the stamp of the file actually
// read, even if the path is replaced meanwhile.
std::optional<std::string> readFile(const std::filesystem::path& path, FileStamp* stamp = nullptr);

enum class PathLookup {
  kMissing,  // nothing has that name
  kTaken,    // something has it (a link counts, even a dangling one)
  kFailed,   // the lookup itself failed (an unreadable folder)
};
PathLookup lookUp(const std::filesystem::path& path);

enum class NewFileOutcome {
  kWritten,  // the file is new and holds the bytes
  kTaken,    // something has that name already (a link counts); untouched
  kFailed,   // nothing is left of this write
};
struct NewFileResult {
  NewFileOutcome outcome;
  std::string error;  // kFailed: the step and the path, with the system's words
};
// Makes `path` as a new file and writes `bytes` to it, never replacing
// anything: making and claiming the name are one step, so two writers never
// share a file. A write that fails part-way removes the file it made.
NewFileResult writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Removes a file or a link; never a folder. False when nothing was removed.
bool removeFile(const std::filesystem::path& path);

enum class CreateResult { kCreated, kTaken, kFailed };
// Makes a new empty file at `path`; never opens or replaces one that is
// there (nor follows a link there).
CreateResult createNewFile(const std::filesystem::path& path);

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
