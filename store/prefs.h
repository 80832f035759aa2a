#pragma once
// "prefs.json" in the data folder.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pelorin {

// The most dismissed announcement ids kept. Only ids the site still offers
// matter, and it offers a handful; the bound keeps the file far below the
// size at which it could no longer be read.
inline constexpr std::size_t kMaxSeenIds = 200;

struct Prefs {
  bool Accepted = false;
  std::set<std::string> Seen;  // dismissed announcement ids
  bool InkSaving = false;      // the print kit's headings outlined, not filled
};

// Never fails: a missing or damaged file reads as the defaults, and a key of
// the wrong type keeps its default while the others are read. A file that
// cannot be read whole (past the size cap, or cut or damaged further on)
// still keeps the agreement when it begins as this program writes it, with
// "accepted" first: losing the agreement would ask the user again for terms
// already accepted, and the next save would write the loss down.
Prefs loadPrefs(const std::filesystem::path& dataDir);
// Adds `id` to the dismissed ids. Past kMaxSeenIds, ids that `offered` (the
// announcements the site offers now) does not hold go first, in byte order,
// then others; `id` itself always stays.
void addSeen(Prefs& prefs, const std::string& id, const std::set<std::string>& offered);
// The exact text written: one-space indent, "inkSaving" left out when false,
// "seen" sorted and left out when empty, no line break at the end.
std::string prefsText(const Prefs& prefs);
// Safe write of the whole record; the failure's own text, if any.
std::optional<std::string> savePrefs(const std::filesystem::path& dataDir, const Prefs& prefs);

// The one preferences lock: held around every load (and change and save).
std::mutex& prefsLock();

}  // namespace pelorin
