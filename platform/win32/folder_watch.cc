// Folder marks through change notification handles: one handle per folder,
// signalled by the system when an entry changes and re-armed at each look.
#include "platform/folder_watch.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/win32/wide.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

// Handles stay until their folder goes; this bounds how many one process
// keeps.
constexpr std::size_t kMaxFolders = 64;
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE;

class Watcher {
 public:
  std::optional<std::uint64_t> mark(const fs::path& folder) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::wstring key = folder.wstring();
    auto known = folders_.find(key);
    if (known == folders_.end()) {
      if (folders_.size() >= kMaxFolders) return std::nullopt;
      HANDLE handle = ::FindFirstChangeNotificationW(key.c_str(), FALSE, kChanges);
      if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
      return folders_.emplace(key, Watch{handle, ++last_}).first->second.mark;
    }
    Watch& watch = known->second;
    const DWORD state = ::WaitForSingleObject(watch.handle, 0);
    if (state == WAIT_TIMEOUT) return watch.mark;
    // A change since the last look. One that comes before the handle is
    // armed again is kept by the system and signals it at once.
    if (state == WAIT_OBJECT_0 && ::FindNextChangeNotification(watch.handle)) {
      watch.mark = ++last_;
      return watch.mark;
    }
    // The folder went away, or the handle failed: watched afresh next time.
    ::FindCloseChangeNotification(watch.handle);
    folders_.erase(known);
    ++last_;
    return std::nullopt;
  }

 private:
  struct Watch {
    HANDLE handle;
    std::uint64_t mark;
  };
  std::mutex lock_;
  std::uint64_t last_ = 0;
  std::map<std::wstring, Watch> folders_;
};

}  // namespace

std::optional<std::uint64_t> folderMark(const fs::path& folder) {
  // Made once and kept for the life of the process.
  static Watcher* const watcher = new Watcher();
  return watcher->mark(folder);
}

}  // namespace pelorin::platform
