#include "store/games.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "service/json_body.h"
#include "store/safe_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotFound = "לא נמצא";
constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";
constexpr std::string_view kDraftName = "draft.json";
constexpr std::string_view kSavedExtension = ".json";

struct FileTime {
  bool known = false;
  std::int64_t seconds = 0;
  long nanos = 0;
};

bool newerThan(const FileTime& a, const FileTime& b) {
  if (a.seconds != b.seconds) return a.seconds > b.seconds;
  return a.nanos > b.nanos;
}

struct savedItem {
  std::string ID;
  std::string Title;
  std::string Summary;
  FileTime Updated;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The stored JSON text without surrounding white space or the byte order
// mark an editor may have put in front of a file changed by hand.
std::string_view trimJsonSpace(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  while (!s.empty() && isJsonSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isJsonSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Reads a whole file; none when it cannot be opened or read (a folder
// cannot). The modification time is that of the file actually read.
std::optional<std::string> readWhole(const fs::path& path, FileTime* time = nullptr,
                                     struct stat* status = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (time || status) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && time) {
      *time = {true, static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
    }
    if (status) *status = st;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// What the list knows of one saved file, kept between listings so that a
// list of a thousand games reads only the files that changed.
struct ListedFile {
  // Identity and change stamp: a file replaced by a save (new inode), or
  // changed in place (size, times), is read again.
  struct Stamp {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t mtimeSeconds, mtimeNanos, ctimeSeconds, ctimeNanos;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  }
  Stamp stampOf;
  FileTime time;
  std::string title;
  std::string summary;
};

// The files of one folder as last listed, and the list text made of them.
struct FolderListing {
  std::map<std::string, ListedFile> files;  // by file name
  std::string zone;                         // TZ when the times were written
  std::string text;
};

// The times in a list are local; a change of TZ changes their text.
std::string currentZone() {
  const char* zone = std::getenv("TZ");
  return zone ? zone : "";
}

// Listings by folder. A listing whose files all carry the same stamps as
// the remembered one gives the remembered text, so a list of a thousand
// games costs a folder read and a stat per file.
class ListCache {
 public:
  using Stamps = std::map<std::string, ListedFile::Stamp>;

  std::optional<std::string> text(const std::string& folder, const Stamps& now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end() || it->second.files.size() != now.size() ||
        it->second.zone != currentZone()) {
      return std::nullopt;
    }
    auto file = it->second.files.begin();
    for (const auto& [name, stamp] : now) {
      if (file->first != name || !(file->second.stampOf == stamp)) return std::nullopt;
      ++file;
    }
    return it->second.text;
  }
  std::optional<ListedFile> file(const std::string& folder, const std::string& name,
                                 const ListedFile::Stamp& stamp) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) return std::nullopt;
    auto file = it->second.files.find(name);
    if (file == it->second.files.end() || !(file->second.stampOf == stamp)) return std::nullopt;
    return file->second;
  }
  void store(const std::string& folder, FolderListing listing) {
    std::lock_guard<std::mutex> hold(lock_);
    folders_[folder] = std::move(listing);
  }

 private:
  std::mutex lock_;
  std::map<std::string, FolderListing> folders_;
};

ListCache& listCache() {
  static ListCache* const cache = new ListCache();
  return *cache;
}

// RFC 3339 with the fraction's trailing zeros dropped and the local offset;
// "Z" when the offset is zero. The zero time stands for a file without one.
std::string rfc3339(const FileTime& time) {
  if (!time.known) return "0001-01-01T00:00:00Z";
  std::time_t seconds = static_cast<std::time_t>(time.seconds);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return "0001-01-01T00:00:00Z";
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out(text, n);
  if (time.nanos > 0) {
    std::snprintf(text, sizeof text, ".%09ld", time.nanos);
    std::string fraction(text);
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  long offset = local.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, offset / 3600, (offset / 60) % 60);
  return out + text;
}

std::string stringMember(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return "";
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// A text member of a record body, read without parsing the rest of it (a
// game can be megabytes): missing or null is "", another type, or a body
// that is not an object, is a wrong shape. A null body is an empty record.
std::optional<std::string> recordText(std::string_view body, const char* key) {
  if (body == "null") return std::string();
  if (body.empty() || body.front() != '{') return std::nullopt;
  std::optional<std::string_view> member = memberText(body, key);
  if (!member) return std::string();
  nlohmann::json value = nlohmann::json::parse(*member, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  nlohmann::json record = nlohmann::json::object();
  record[key] = std::move(value);
  return textMember(record, key);
}

// The id of a load or delete body, when it is one that may name a file.
std::optional<std::string> requestedID(const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return std::nullopt;
  std::optional<std::string> id = recordText(*body, "id");
  if (!id || !isID(*id)) return std::nullopt;
  return id;
}

fs::path savedPath(const fs::path& savedDir, const std::string& id) {
  return savedDir / (id + std::string(kSavedExtension));
}

}  // namespace

namespace {

std::string listSavedNow(const fs::path& savedDir) {
  const std::string folder = savedDir.string();
  // Every regular file named *.json, with its stamp. Folders and other
  // entries that carry such a name are passed over.
  ListCache::Stamps now;
  std::error_code error;
  fs::directory_iterator it(savedDir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.size() < kSavedExtension.size() || !name.ends_with(kSavedExtension)) continue;
    struct stat st;
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    now.emplace(std::move(name), ListedFile::stamp(st));
  }
  if (std::optional<std::string> text = listCache().text(folder, now)) return *text;

  FolderListing listing;
  listing.zone = currentZone();
  std::vector<savedItem> items;
  for (const auto& [name, stamp] : now) {
    std::optional<ListedFile> known = listCache().file(folder, name, stamp);
    if (!known) {
      FileTime time;
      struct stat st {};
      std::optional<std::string> text = readWhole(savedDir / name, &time, &st);
      if (!text) continue;
      nlohmann::json game = nlohmann::json::parse(*text, nullptr, false);
      known = ListedFile{ListedFile::stamp(st), time, stringMember(game, "title"),
                         stringMember(game, "_summary")};
    }
    items.push_back({name.substr(0, name.size() - kSavedExtension.size()), known->title,
                     known->summary, known->time});
    listing.files.emplace(name, std::move(*known));
  }
  std::stable_sort(items.begin(), items.end(), [](const savedItem& a, const savedItem& b) {
    return newerThan(a.Updated, b.Updated);
  });
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const savedItem& item : items) {
    list.push_back({{"id", item.ID},
                    {"title", item.Title},
                    {"summary", item.Summary},
                    {"updated", rfc3339(item.Updated)}});
  }
  // A file name need not be UTF-8; such bytes are written as U+FFFD.
  listing.text = list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string text = listing.text;
  listCache().store(folder, std::move(listing));
  return text;
}

// Listings that overlap share one reading of the folder. A request is
// answered only by a listing that began after it arrived, so a list asked
// for after a save always holds that save.
class ListingQueue {
 public:
  std::string list(const fs::path& savedDir) {
    std::unique_lock<std::mutex> hold(lock_);
    State& state = folders_[savedDir.string()];
    const std::uint64_t need = state.started + 1;
    for (;;) {
      if (state.done >= need) return state.text;
      if (!state.running) {
        const std::uint64_t id = ++state.started;
        state.running = true;
        hold.unlock();
        std::string text = listSavedNow(savedDir);
        hold.lock();
        state.running = false;
        state.done = id;
        state.text = text;
        finished_.notify_all();
        if (id >= need) return text;
        continue;
      }
      finished_.wait(hold);
    }
  }

 private:
  struct State {
    std::uint64_t started = 0;  // listings begun
    std::uint64_t done = 0;     // the latest listing finished
    bool running = false;
    std::string text;  // what listing `done` gave
  };
  std::mutex lock_;
  std::condition_variable finished_;
  std::map<std::string, State> folders_;
};

}  // namespace

std::string listSaved(const fs::path& savedDir) {
  static ListingQueue* const queue = new ListingQueue();
  return queue->list(savedDir);
}

std::string readDraft(const fs::path& dataDir) {
  std::optional<std::string> text = readWhole(dataDir / kDraftName);
  if (!text || !nlohmann::json::accept(*text)) return "null";
  return std::string(trimJsonSpace(*text));
}

ApiResult draftEndpoint(const fs::path& dataDir, const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  if (auto error = writeFileSafe(dataDir / kDraftName, *body)) return ApiResult::fail(*error);
  return ApiResult::ok();
}

ApiResult savedEndpoint(const fs::path& savedDir, const ApiRequest&) {
  return ApiResult::json(listSaved(savedDir));
}

ApiResult saveEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  std::optional<std::string_view> body = readJsonValue(request);
  if (!body) return ApiResult::fail(kBadBody);
  std::optional<std::string> id = recordText(*body, "id");
  if (!id) return ApiResult::fail(kBadBody);
  // A missing `data` is stored as null, the JSON form of "no value", so the
  // saved file is still valid JSON.
  std::string_view data = memberText(*body, "data").value_or("null");
  if (!isID(*id)) id = newID();
  if (writeFileSafe(savedPath(savedDir, *id), data)) return ApiResult::fail(kSaveFailed);
  nlohmann::ordered_json reply = {{"id", *id}};
  return ApiResult::json(reply.dump());
}

ApiResult loadEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  std::optional<std::string> id = requestedID(request);
  if (!id) return ApiResult::fail(kNotFound);
  std::optional<std::string> text = readWhole(savedPath(savedDir, *id));
  // A file edited by hand into something that is not JSON cannot be sent
  // as the reply's value.
  if (!text || !nlohmann::json::accept(*text)) return ApiResult::fail(kNotFound);
  return ApiResult::json(std::string(trimJsonSpace(*text)));
}

ApiResult deleteEndpoint(const fs::path& savedDir, const ApiRequest& request) {
  std::optional<std::string> id = requestedID(request);
  if (!id) return ApiResult::fail(kNotFound);
  // unlink, not remove: a folder that carries a game's name stays.
  ::unlink(savedPath(savedDir, *id).c_str());
  return ApiResult::json(listSaved(savedDir));
}

}  // namespace pelorin
