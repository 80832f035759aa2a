#include "store/games.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/json_span.h"
#include "base/json_text.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/local_time.h"
#include "store/safe_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSavedExtension = ".json";

struct FileTime {
  bool known = false;
  std::int64_t seconds = 0;
  long nanos = 0;
};

FileTime timeOf(const platform::FileStamp& stamp) {
  // A file whose record could not be read has no time.
  if (stamp == platform::FileStamp{}) return {};
  return {true, stamp.modifiedSeconds, stamp.modifiedNanos};
}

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

// What the list knows of one saved file, kept between listings so that a
// list of a thousand games reads only the files that changed.
struct ListedFile {
  // Identity and change stamp: a file replaced by a save (new inode), or
  // changed in place (size, times), is read again.
  using Stamp = platform::FileStamp;
  Stamp stampOf;
  FileTime time;
  std::string title;
  std::string summary;
};

// The files of one folder as last listed, and the list text made of them.
struct FolderListing {
  std::map<std::string, ListedFile> files;  // by file name
  std::string zone;                         // TZ when the times were written
  std::shared_ptr<const std::string> text;
  // The folder's change mark and its own stamp, taken before it was read;
  // no mark when the system could not watch it or a listed file is a link,
  // whose target may change without the folder hearing of it.
  std::optional<std::uint64_t> mark;
  platform::FileStamp folder;
};

// The times in a list are local; a change of TZ changes their text.
std::string currentZone() {
  const char* zone = std::getenv("TZ");
  return zone ? zone : "";
}

// Listings by folder. While the system reports no change to the folder
// the remembered text stands without reading it. Otherwise a listing whose
// files all carry the same stamps as the remembered one gives the
// remembered text, so a list of a thousand games costs a folder read and a
// stat per file.
class ListCache {
 public:
  using Stamps = std::map<std::string, ListedFile::Stamp>;

  ListText unchanged(const std::string& folder, std::uint64_t mark,
                     const platform::FileStamp& stamp) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end() || it->second.mark != mark || !(it->second.folder == stamp) ||
        it->second.zone != currentZone()) {
      return nullptr;
    }
    return it->second.text;
  }

  ListText text(const std::string& folder, const Stamps& now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end() || it->second.files.size() != now.size() ||
        it->second.zone != currentZone()) {
      return nullptr;
    }
    auto file = it->second.files.begin();
    for (const auto& [name, stamp] : now) {
      if (file->first != name || !(file->second.stampOf == stamp)) return nullptr;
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
  // The remembered text stands for the folder at `mark` as well.
  void remember(const std::string& folder, std::optional<std::uint64_t> mark,
                const platform::FileStamp& stamp) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) return;
    it->second.mark = mark;
    it->second.folder = stamp;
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
  std::optional<platform::LocalTime> local = platform::localTime(time.seconds);
  if (!local) return "0001-01-01T00:00:00Z";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local->year, local->month,
                local->day, local->hour, local->minute, local->second);
  std::string out(text);
  if (time.nanos > 0) {
    std::snprintf(text, sizeof text, ".%09ld", time.nanos);
    std::string fraction(text);
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  long offset = local->utcOffsetSeconds;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, offset / 3600, (offset / 60) % 60);
  return out + text;
}

// A text member of a stored game, read without parsing the rest of it; ""
// when the file is not JSON or the member is not a text.
std::string listedText(std::string_view file, const char* key) {
  std::string_view text = trimJsonSpace(file);
  if (!isJsonText(text)) return "";
  std::optional<std::string_view> member = memberText(text, key);
  if (!member) return "";
  nlohmann::json value = parseJsonText(*member);
  return value.is_string() ? value.get<std::string>() : "";
}

fs::path savedPath(const fs::path& savedDir, std::string_view id) {
  return savedDir / (std::string(id) + std::string(kSavedExtension));
}

}  // namespace

namespace {

ListText listSavedNow(const fs::path& savedDir) {
  const std::string folder = utf8Path(savedDir);
  // Both are taken before the folder is read, so that a change made while
  // it is read moves them past what this listing remembers. The folder's
  // own stamp tells a folder made again under the same name.
  std::optional<std::uint64_t> mark = platform::folderMark(savedDir);
  std::optional<platform::FileStamp> self = platform::fileStamp(savedDir);
  if (mark && self) {
    if (ListText text = listCache().unchanged(folder, *mark, *self)) return text;
  }

  // Every regular file named *.json, with its stamp. Folders and other
  // entries that carry such a name are passed over.
  ListCache::Stamps now;
  bool linked = false;
  std::error_code error;
  fs::directory_iterator it(savedDir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = utf8Path(it->path().filename());
    if (name.size() < kSavedExtension.size() || !name.ends_with(kSavedExtension)) continue;
    std::optional<platform::FileStamp> stamp = platform::fileStamp(it->path());
    if (!stamp || !stamp->regular) continue;
    std::error_code linkError;
    if (it->is_symlink(linkError) || linkError) linked = true;
    now.emplace(std::move(name), *stamp);
  }
  FolderListing listing;
  listing.zone = currentZone();
  // A listing cut short by a failed read is never taken as the folder's.
  if (mark && self && !linked && !error) {
    listing.mark = mark;
    listing.folder = *self;
  }
  if (ListText text = listCache().text(folder, now)) {
    listCache().remember(folder, listing.mark, listing.folder);
    return text;
  }
  std::vector<savedItem> items;
  for (const auto& [name, stamp] : now) {
    std::optional<ListedFile> known = listCache().file(folder, name, stamp);
    if (!known) {
      platform::FileStamp read;
      std::optional<std::string> text =
          platform::readFile(savedDir / pathFromUtf8(name), kMaxStoredBytes, &read);
      if (!text) continue;
      known =
          ListedFile{read, timeOf(read), listedText(*text, "title"), listedText(*text, "_summary")};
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
  listing.text = std::make_shared<const std::string>(
      list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  ListText text = listing.text;
  listCache().store(folder, std::move(listing));
  return text;
}

// Listings that overlap share one reading of the folder. A request is
// answered only by a listing that began after it arrived, so a list asked
// for after a save always holds that save.
class ListingQueue {
 public:
  ListText list(const fs::path& savedDir) {
    std::unique_lock<std::mutex> hold(lock_);
    State& state = folders_[utf8Path(savedDir)];
    const std::uint64_t need = state.started + 1;
    for (;;) {
      if (state.done >= need) return state.text;
      if (!state.running) {
        const std::uint64_t id = ++state.started;
        state.running = true;
        hold.unlock();
        ListText text;
        try {
          text = listSavedNow(savedDir);
        } catch (...) {
          // The callers waiting on this listing start one of their own.
          hold.lock();
          state.running = false;
          finished_.notify_all();
          throw;
        }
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
    ListText text;  // what listing `done` gave
  };
  std::mutex lock_;
  std::condition_variable finished_;
  std::map<std::string, State> folders_;
};

}  // namespace

ListText listSaved(const fs::path& savedDir) {
  static ListingQueue* const queue = new ListingQueue();
  return queue->list(savedDir);
}

StoreResult<std::string> saveGame(const fs::path& savedDir, std::string_view id,
                                  std::string_view data) {
  std::string used = isID(id) ? std::string(id) : newID();
  if (auto error = writeFileSafe(savedPath(savedDir, used), data)) {
    return StoreFailure{StoreFailure::Kind::kWriteFailed, *error};
  }
  return used;
}

StoreResult<std::string> loadGame(const fs::path& savedDir, std::string_view id) {
  if (!isID(id)) return StoreFailure{StoreFailure::Kind::kNotFound, ""};
  std::optional<std::string> text = platform::readFile(savedPath(savedDir, id), kMaxStoredBytes);
  // A file edited by hand into something that is not JSON is not a game.
  if (!text || !isJsonText(trimJsonSpace(*text))) {
    return StoreFailure{StoreFailure::Kind::kNotFound, ""};
  }
  return std::string(trimJsonSpace(*text));
}

StoreStatus deleteGame(const fs::path& savedDir, std::string_view id) {
  if (!isID(id)) return StoreFailure{StoreFailure::Kind::kNotFound, ""};
  // A folder that carries a game's name stays, and a file already gone is
  // no failure: either way no game of that id is left.
  platform::removeFile(savedPath(savedDir, id));
  return std::nullopt;
}

}  // namespace pelorin
