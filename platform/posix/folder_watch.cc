// Folder marks through inotify: one instance for the process, one watch per
// folder. Elsewhere than on Linux no folder can be watched.
#include "platform/folder_watch.h"

#include <map>
#include <mutex>
#include <string>

#ifdef __linux__
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace pelorin::platform {

namespace fs = std::filesystem;

#ifdef __linux__

namespace {

// Watches stay until their folder goes; this bounds how many one process
// keeps (and so the kernel's watches it holds).
constexpr std::size_t kMaxFolders = 64;
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

class Watcher {
 public:
  Watcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

  std::optional<std::uint64_t> mark(const fs::path& folder) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0) return std::nullopt;
    drain();
    const std::string key = folder.string();
    auto known = folders_.find(key);
    if (known != folders_.end()) return marks_.at(known->second);
    if (folders_.size() >= kMaxFolders) return std::nullopt;
    const int wd = ::inotify_add_watch(fd_, key.c_str(), kEvents);
    if (wd < 0) return std::nullopt;
    folders_[key] = wd;
    // The same folder under another name shares the watch and its mark.
    auto mark = marks_.try_emplace(wd, ++last_).first;
    return mark->second;
  }

 private:
  // Takes every event waiting and moves the marks of their folders.
  void drain() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EAGAIN: nothing more is waiting
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: any folder may have changed.
          for (auto& entry : marks_) entry.second = ++last_;
          continue;
        }
        auto mark = marks_.find(event->wd);
        if (mark == marks_.end()) continue;
        mark->second = ++last_;
        // A folder removed or moved away is watched afresh, under a new
        // mark, once something of that name is there again.
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) forget(event->wd);
      }
    }
  }

  void forget(int wd) {
    ::inotify_rm_watch(fd_, wd);
    marks_.erase(wd);
    for (auto it = folders_.begin(); it != folders_.end();) {
      it = it->second == wd ? folders_.erase(it) : std::next(it);
    }
  }

  std::mutex lock_;
  const int fd_;
  std::uint64_t last_ = 0;
  std::map<std::string, int> folders_;  // folder -> watch
  std::map<int, std::uint64_t> marks_;  // watch -> mark
};

}  // namespace

std::optional<std::uint64_t> folderMark(const fs::path& folder) {
  // Made once and kept for the life of the process.
  static Watcher* const watcher = new Watcher();
  return watcher->mark(folder);
}

#else

std::optional<std::uint64_t> folderMark(const fs::path&) { return std::nullopt; }

#endif

}  // namespace pelorin::platform
