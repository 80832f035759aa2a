// Files through the wide-character Win32 calls, so that every name (Hebrew
// ones included) reaches the file system as it is: CREATE_NEW for a fresh
// temporary file, FlushFileBuffers before the replacing move.
#include "platform/files.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"
#include "platform/win32/wide.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kEpochTicks = 116444736000000000LL;  // 1601 to 1970, in 100 ns
constexpr std::int64_t kTicksPerSecond = 10000000LL;
constexpr DWORD kChunk = 1u << 20;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string failure(const char* op, const fs::path& path, DWORD error) {
  return std::string(op) + " " + utf8Path(path) + ": " + errorText(error);
}

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    if (!::WriteFile(file, bytes.data(), chunk, &n, nullptr)) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

void splitTicks(std::int64_t ticks, std::int64_t* seconds, long* nanos) {
  ticks -= kEpochTicks;
  std::int64_t s = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --s;
  }
  *seconds = s;
  *nanos = static_cast<long>(rest * 100);
}

// The stamp of an open handle; none when the system cannot tell.
std::optional<FileStamp> stampOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  FileStamp stamp;
  stamp.regular =
      ::GetFileType(file) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  splitTicks(basic.LastWriteTime.QuadPart, &stamp.modifiedSeconds, &stamp.modifiedNanos);
  splitTicks(basic.ChangeTime.QuadPart, &stamp.changedSeconds, &stamp.changedNanos);
  return stamp;
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::optional<std::string> makeFolders(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return failure("mkdir", folder, ERROR_DIRECTORY);
  }
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path()) {
    if (auto error = makeFolders(parent)) return error;
  }
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
    DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return failure("mkdir", folder, error);
  }
  return std::nullopt;
}

std::optional<std::string> replaceFile(const fs::path& temp, const fs::path& target,
                                       std::string_view bytes) {
  // A temporary file left by a failed write, or a link put in its place, is
  // removed, so that CREATE_NEW makes the new one afresh.
  ::DeleteFileW(temp.c_str());
  HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure("open", temp, ::GetLastError());
  auto abandon = [&](const char* op) {
    DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::DeleteFileW(temp.c_str());
    return failure(op, temp, error);
  };
  if (!writeAll(file, bytes)) return abandon("write");
  // The content must be on disk before the move makes it the target, or a
  // crash could leave an empty target behind.
  if (!::FlushFileBuffers(file)) return abandon("sync");
  if (!::CloseHandle(file)) {
    DWORD error = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    return failure("close", temp, error);
  }
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    return "rename " + utf8Path(temp) + " " + utf8Path(target) + ": " + errorText(error);
  }
  return std::nullopt;
}

std::optional<FileStamp> fileStamp(const fs::path& path) {
  // Backup semantics let a folder be opened too; it gets a stamp that says
  // it is not a regular file.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileStamp> stamp = stampOf(file);
  ::CloseHandle(file);
  return stamp;
}

std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes, FileStamp* stamp) {
  // Without backup semantics a folder cannot be opened, as it should not.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // Only files on disk: a pipe or a device is nothing the program wrote.
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    ::CloseHandle(file);
    return std::nullopt;
  }
  if (stamp) *stamp = stampOf(file).value_or(FileStamp{});
  std::string text;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      ::CloseHandle(file);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer.data(), n);
    // A file that grew past the cap since its size was read.
    if (text.size() > maxBytes) {
      ::CloseHandle(file);
      return std::nullopt;
    }
  }
  ::CloseHandle(file);
  return text;
}

std::optional<std::string> readFileHead(const fs::path& path, std::size_t maxBytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return std::nullopt;
  }
  std::string text(maxBytes, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - used, 1 << 16));
    if (!::ReadFile(file, text.data() + used, want, &n, nullptr)) {
      ::CloseHandle(file);
      return std::nullopt;
    }
    if (n == 0) break;
    used += n;
  }
  ::CloseHandle(file);
  text.resize(used);
  return text;
}

PathLookup lookUp(const fs::path& path) {
  // The attributes of a link itself, never of what it leads to.
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return PathLookup::kTaken;
  return isMissing(::GetLastError()) ? PathLookup::kMissing : PathLookup::kFailed;
}

bool removeFile(const fs::path& path) { return ::DeleteFileW(path.c_str()) != 0; }

NewFileResult createFile(const fs::path& path, std::string_view bytes) {
  // CREATE_NEW also refuses a link at the name, dangling or not.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      return {NewFileOutcome::kTaken, {}};
    return {NewFileOutcome::kFailed, failure("open", path, error)};
  }
  const char* step = nullptr;
  DWORD error = 0;
  if (!writeAll(file, bytes)) {
    step = "write";
    error = ::GetLastError();
  }
  if (!::CloseHandle(file) && !step) {
    step = "close";
    error = ::GetLastError();
  }
  if (!step) return {NewFileOutcome::kWritten, {}};
  ::DeleteFileW(path.c_str());
  return {NewFileOutcome::kFailed, failure(step, path, error)};
}

MoveResult moveNoReplace(const fs::path& from, const fs::path& to, std::string* error) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced.
  if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return MoveResult::kMoved;
  DWORD why = ::GetLastError();
  *error = failure("rename", from, why);
  return why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? MoveResult::kTaken
                                                                 : MoveResult::kFailed;
}

}  // namespace pelorin::platform
