#include "store/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include "shell/platform.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A stem is cut to this many code points.
constexpr std::size_t kMaxStemCodePoints = 60;
// freePath stops after this many candidates, and after this many lookups in
// a row that failed for another reason than "does not exist".
constexpr int kMaxCandidates = 10000;
constexpr int kMaxFailedLookups = 3;
constexpr std::size_t kIDBytes = 10;

// ---- UTF-8 ----------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// Bytes that do not form a well-formed UTF-8 sequence read as U+FFFD each.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t cp;
    char32_t min;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (; j < s.size() && j <= i + extra; ++j) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j != i + 1 + extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i = j;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool isForbidden(char32_t c) {
  return c <= 0x1F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

// The Unicode white space: the ASCII spaces, NEL, and the space separators.
bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// ---- per-path write locks ---------------------------------------------------

// Each path being written has one mutex; the entry lives while a writer
// holds or waits for it, so the table stays as small as the writes in flight.
class PathLocks {
  struct Entry {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Hold {
   public:
    Hold(PathLocks& locks, std::string key) : locks_(locks), key_(std::move(key)) {
      entry_ = locks_.acquire(key_);
      entry_->mutex.lock();
    }
    ~Hold() {
      entry_->mutex.unlock();
      locks_.release(key_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    PathLocks& locks_;
    std::string key_;
    Entry* entry_;
  };

 private:
  Entry* acquire(const std::string& key) {
    std::lock_guard<std::mutex> guard(tableLock_);
    std::unique_ptr<Entry>& entry = table_[key];
    if (!entry) entry = std::make_unique<Entry>();
    ++entry->users;
    return entry.get();
  }
  void release(const std::string& key) {
    std::lock_guard<std::mutex> guard(tableLock_);
    auto it = table_.find(key);
    if (--it->second->users == 0) table_.erase(it);
  }

  std::mutex tableLock_;
  std::map<std::string, std::unique_ptr<Entry>> table_;
};

PathLocks& pathLocks() {
  static PathLocks locks;
  return locks;
}

// ---- file system helpers -----------------------------------------------------

std::string failure(const char* op, const fs::path& path, int error) {
  return std::string(op) + " " + path.string() + ": " + std::strerror(error);
}

// mkdir -p with mode 0755. REQUIRES: `folder` is not empty.
std::optional<std::string> makeFolders(const fs::path& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return failure("mkdir", folder, ENOTDIR);
  }
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto error = makeFolders(parent)) return error;
  }
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return failure("mkdir", folder, errno);
  }
  return std::nullopt;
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

std::optional<std::string> writeLocked(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  if (!folder.empty()) {
    if (auto error = makeFolders(folder)) return error;
  }
  fs::path temp = path;
  temp += ".tmp";
  // A temporary file left by a failed write, or a link put in its place,
  // is removed so that the new one is made afresh and never followed.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return "rename " + temp.string() + " " + path.string() + ": " + std::strerror(error);
  }
  syncFolder(folder);
  return std::nullopt;
}

}  // namespace

std::string safeName(std::string_view name, std::string_view fallback) {
  std::u32string text = decodeUtf8(name);
  std::u32string words;
  bool pendingSpace = false;
  for (char32_t c : text) {
    // A run of forbidden characters and white space becomes one space, and
    // none is kept at either end.
    if (isForbidden(c) || isUnicodeSpace(c)) {
      pendingSpace = !words.empty();
      continue;
    }
    if (pendingSpace) words.push_back(' ');
    pendingSpace = false;
    words.push_back(c);
  }
  while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
  if (words.size() > kMaxStemCodePoints) words.resize(kMaxStemCodePoints);
  if (words.empty()) return std::string(fallback);
  return encodeUtf8(words);
}

std::optional<fs::path> freePath(const fs::path& folder, std::string_view stem,
                                 std::string_view extension) {
  int failedInARow = 0;
  for (int counter = 1; counter <= kMaxCandidates; ++counter) {
    std::string name(stem);
    if (counter > 1) name += " (" + std::to_string(counter) + ")";
    name += extension;
    fs::path candidate = folder / name;
    struct stat st;
    // lstat: a dangling link is a taken name, not a free one.
    if (::lstat(candidate.c_str(), &st) == 0) {
      failedInARow = 0;
      continue;
    }
    if (errno == ENOENT) return candidate;
    if (++failedInARow >= kMaxFailedLookups) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> writeFileSafe(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  std::string key = (absolute.empty() ? path : absolute).lexically_normal().string();
  PathLocks::Hold hold(pathLocks(), std::move(key));
  return writeLocked(path, bytes);
}

std::string newID() {
  unsigned char bytes[kIDBytes];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    // The system source failed; the library's own random device is the next
    // best thing (it also draws on the system where it can).
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  return lowerHex(bytes, sizeof bytes);
}

std::string lowerHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

bool isID(std::string_view id) {
  if (id.size() != 2 * kIDBytes) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace pelorin
