#pragma once
// "prefs.json" in the data folder.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pelorin {

struct Prefs {
  bool Accepted = false;
  std::set<std::string> Seen;  // dismissed announcement ids
  bool InkSaving = false;      // the print kit's headings outlined, not filled
};

// Never fails: a missing or damaged file reads as the defaults, and a key of
// the wrong type keeps its default while the others are read.
Prefs loadPrefs(const std::filesystem::path& dataDir);
// The exact text written: one-space indent, "inkSaving" left out when false,
// "seen" sorted and left out when empty, no line break at the end.
std::string prefsText(const Prefs& prefs);
// Safe write of the whole record; the failure's own text, if any.
std::optional<std::string> savePrefs(const std::filesystem::path& dataDir, const Prefs& prefs);

// The one preferences lock: held around every load (and change and save).
std::mutex& prefsLock();

}  // namespace pelorin
