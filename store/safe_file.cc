#include "store/safe_file.h"

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include "base/hex.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/random.h"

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
// The parts of a temporary name around its random id.
constexpr std::string_view kTempPrefix = ".pelorin-";
constexpr std::string_view kTempSuffix = ".tmp";

// Control characters (C0, DEL and C1) count with the characters Windows
// refuses in names.
bool isForbidden(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || c == ':' || c == '"' ||
         c == '/' || c == '\\' || c == '|' || c == '?' || c == '*';
}

// The invisible marks that change the order in which a name is shown: with
// them "abc" + U+202E + "gpj.exe" reads as a picture's name. They are left
// out without a trace, as they take no room of their own.
bool isDirectionMark(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

char32_t asciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// How long the Windows device name at the start of `stem` is (0: none). A
// device name counts alone or before a full stop ("aux.txt"), with spaces
// before that stop, in any case: Windows opens the device for all of them.
std::size_t deviceNameLength(const std::u32string& stem) {
  std::size_t base = stem.find(U'.');
  if (base == std::u32string::npos) base = stem.size();
  while (base > 0 && stem[base - 1] == ' ') --base;
  std::u32string word;
  for (std::size_t i = 0; i < base; ++i) word.push_back(asciiUpper(stem[i]));
  if (word == U"CON" || word == U"PRN" || word == U"AUX" || word == U"NUL") return base;
  if (word.size() == 4 && (word.starts_with(U"COM") || word.starts_with(U"LPT"))) {
    const char32_t n = word[3];
    if ((n >= '0' && n <= '9') || n == 0xB9 || n == 0xB2 || n == 0xB3) return base;
  }
  return 0;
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

std::optional<std::string> writeLocked(const fs::path& path, std::string_view bytes) {
  if (auto error = platform::makeFolders(path.parent_path())) return error;
  fs::path temp = path;
  temp += ".tmp";
  return platform::replaceFile(temp, path, bytes);
}

}  // namespace

std::string safeName(std::string_view name, std::string_view fallback) {
  std::u32string text = decodeUtf8(name);
  std::u32string words;
  bool pendingSpace = false;
  for (char32_t c : text) {
    if (isDirectionMark(c)) continue;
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
  // Checked on every system, as the files are for Windows users too.
  if (std::size_t device = deviceNameLength(words)) words.insert(device, 1, U'_');
  return encodeUtf8(words);
}

namespace {

// The first of "X.ext", "X (2).ext", ... that `claim` finds free.
template <typename Claim>
std::optional<fs::path> firstFree(const fs::path& folder, std::string_view stem,
                                  std::string_view extension, const Claim& claim) {
  int failedInARow = 0;
  for (int counter = 1; counter <= kMaxCandidates; ++counter) {
    std::string name(stem);
    if (counter > 1) name += " (" + std::to_string(counter) + ")";
    name += extension;
    fs::path candidate = folder / pathFromUtf8(name);
    switch (claim(candidate)) {
      case platform::PathLookup::kMissing:
        return candidate;
      case platform::PathLookup::kTaken:
        failedInARow = 0;
        break;
      case platform::PathLookup::kFailed:
        if (++failedInARow >= kMaxFailedLookups) return std::nullopt;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> freePath(const fs::path& folder, std::string_view stem,
                                 std::string_view extension) {
  // A dangling link is a taken name, not a free one.
  return firstFree(folder, stem, extension,
                   [](const fs::path& candidate) { return platform::lookUp(candidate); });
}

std::optional<std::string> writeFileSafe(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  std::string key = utf8Path((absolute.empty() ? path : absolute).lexically_normal());
  PathLocks::Hold hold(pathLocks(), std::move(key));
  return writeLocked(path, bytes);
}

StoreResult<fs::path> placeNewFile(const fs::path& folder, std::string_view stem,
                                   std::string_view extension, const fs::path& temp) {
  // Each name lost to another writer moves on to the next free one; the
  // bound only stops a folder that keeps filling faster than we look.
  std::string error = "no free name in " + utf8Path(folder);
  for (int attempt = 0; attempt < kMaxCandidates; ++attempt) {
    std::optional<fs::path> path = freePath(folder, stem, extension);
    if (!path) break;
    switch (platform::moveNoReplace(temp, *path, &error)) {
      case platform::MoveResult::kMoved:
        return *path;
      case platform::MoveResult::kTaken:
        continue;
      case platform::MoveResult::kFailed:
        attempt = kMaxCandidates;
        break;
    }
  }
  platform::removeFile(temp);
  return StoreFailure{StoreFailure::Kind::kWriteFailed, error};
}

StoreResult<fs::path> writeNewFile(const fs::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes) {
  for (int attempt = 0; attempt < kMaxFailedLookups; ++attempt) {
    fs::path temp = folder / tempFileName();
    platform::NewFileResult made = platform::createFile(temp, bytes);
    switch (made.outcome) {
      case platform::NewFileOutcome::kWritten:
        return placeNewFile(folder, stem, extension, temp);
      case platform::NewFileOutcome::kTaken:
        continue;  // a clash of random names: draw again
      case platform::NewFileOutcome::kFailed:
        return StoreFailure{StoreFailure::Kind::kWriteFailed, made.error};
    }
  }
  return StoreFailure{StoreFailure::Kind::kWriteFailed, "no free name in " + utf8Path(folder)};
}

std::string tempFileName() { return std::string(kTempPrefix) + newID() + std::string(kTempSuffix); }

bool isTempFileName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  return isID(name);
}

void removeOutputLeftovers(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // removeFile never takes a folder.
    if (isTempFileName(it->path().filename().string())) platform::removeFile(it->path());
  }
}

void removeLeftoverTemps(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    // Only the names writeFileSafe gives its temporary files; removeFile
    // never takes a folder.
    if (name.size() > 9 && name.ends_with(".json.tmp")) platform::removeFile(it->path());
  }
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

bool isID(std::string_view id) {
  if (id.size() != 2 * kIDBytes) return false;
  for (char c : id) {
    if (!isLowerHexDigit(c)) return false;
  }
  return true;
}

}  // namespace pelorin
