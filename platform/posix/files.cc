// Files through the POSIX calls: open with O_EXCL for a fresh temporary
// file, fsync of the file and of its folder around the rename.
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

std::string failure(const char* op, const fs::path& path, int error) {
  return std::string(op) + " " + path.string() + ": " + std::strerror(error);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the rename itself durable. Some file systems refuse to sync a
// folder; the new content is in place by then, so that is not a failure.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileStamp stampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanos = st.st_mtim.tv_nsec;
  stamp.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  stamp.changedNanos = st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace

std::optional<std::string> makeFolders(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return failure("mkdir", folder, ENOTDIR);
  }
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto error = makeFolders(parent)) return error;
  }
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    return failure("mkdir", folder, errno);
  }
  return std::nullopt;
}

std::optional<std::string> replaceFile(const fs::path& temp, const fs::path& target,
                                       std::string_view bytes) {
  // A temporary file left by a failed write, or a link put in its place,
  // is removed so that the new one is made afresh and never followed.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) return failure("open", temp, errno);
  if (!writeAll(fd, bytes)) {
    int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure("write", temp, error);
  }
  // The content must be on disk before the rename makes it the target, or a
  // crash could leave an empty target behind.
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure("sync", temp, error);
  }
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return failure("close", temp, error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return "rename " + temp.string() + " " + target.string() + ": " + std::strerror(error);
  }
  syncFolder(target.parent_path());
  return std::nullopt;
}

std::optional<FileStamp> fileStamp(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stampOf(st);
}

std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes, FileStamp* stamp) {
  // O_NONBLOCK: opening a pipe would otherwise wait for a writer forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  if (stamp) *stamp = stampOf(st);
  std::string text;
  // One read more than the stamp's size tells a file that grew past the cap.
  std::size_t capacity = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), maxBytes);
  text.resize(capacity + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() > maxBytes) break;
      text.resize(std::min(maxBytes + 1, text.size() * 2));
    }
    ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > maxBytes) return std::nullopt;
  text.resize(used);
  return text;
}

std::optional<std::string> readFileHead(const fs::path& path, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text(maxBytes, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(used);
  return text;
}

PathLookup lookUp(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return PathLookup::kTaken;
  return errno == ENOENT ? PathLookup::kMissing : PathLookup::kFailed;
}

bool removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

NewFileResult createFile(const fs::path& path, std::string_view bytes) {
  // O_EXCL also refuses a link at the name, dangling or not.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    if (errno == EEXIST) return {NewFileOutcome::kTaken, {}};
    return {NewFileOutcome::kFailed, failure("open", path, errno)};
  }
  const char* step = nullptr;
  int error = 0;
  if (!writeAll(fd, bytes)) {
    step = "write";
    error = errno;
  }
  if (::close(fd) != 0 && !step) {
    step = "close";
    error = errno;
  }
  if (!step) return {NewFileOutcome::kWritten, {}};
  ::unlink(path.c_str());
  return {NewFileOutcome::kFailed, failure(step, path, error)};
}

MoveResult moveNoReplace(const fs::path& from, const fs::path& to, std::string* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::kMoved;
  int why = errno;
  // File systems without the flag: a hard link never replaces either.
  if (why == EINVAL || why == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return MoveResult::kMoved;
    }
    why = errno;
  }
  *error = failure("rename", from, why);
  return why == EEXIST ? MoveResult::kTaken : MoveResult::kFailed;
}

}  // namespace pelorin::platform
