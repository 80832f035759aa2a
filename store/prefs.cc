#include "store/prefs.h"

#include <nlohmann/json.hpp>

#include "base/json_span.h"
#include "base/json_text.h"
#include "platform/files.h"
#include "store/safe_file.h"

namespace pelorin {

namespace {

constexpr const char* kPrefsFile = "prefs.json";
// Far more than the record ever holds.
constexpr std::size_t kMaxPrefsBytes = 1u << 20;
// Enough for the opening brace and the "accepted" member, with room for
// white space around them.
constexpr std::size_t kPrefsHeadBytes = 256;

// A JSON string literal for `text`; bytes that are not UTF-8 become U+FFFD
// rather than failing the whole write.
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// True when `head` begins with an object whose first member is
// "accepted": true. A bounded look at the start of a file that cannot be
// read whole.
bool acceptedFirst(std::string_view head) {
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < head.size() && isJsonSpace(head[i])) ++i;
  };
  auto take = [&](std::string_view word) {
    skipSpace();
    if (head.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  };
  return take("{") && take("\"accepted\"") && take(":") && take("true") &&
         (skipSpace(), i < head.size() && (head[i] == ',' || head[i] == '}'));
}

}  // namespace

Prefs loadPrefs(const std::filesystem::path& dataDir) {
  Prefs prefs;
  // A folder, a pipe or a device by that name, or a read error, reads as a
  // missing file: nothing here may fail.
  std::optional<std::string> text = platform::readFile(dataDir / kPrefsFile, kMaxPrefsBytes);
  nlohmann::json doc;
  if (text) doc = parseJsonText(trimJsonSpace(*text));
  if (!doc.is_object()) {
    std::optional<std::string> head =
        platform::readFileStart(dataDir / kPrefsFile, kPrefsHeadBytes);
    prefs.Accepted = head && acceptedFirst(*head);
    return prefs;
  }
  if (auto it = doc.find("accepted"); it != doc.end() && it->is_boolean())
    prefs.Accepted = it->get<bool>();
  if (auto it = doc.find("inkSaving"); it != doc.end() && it->is_boolean())
    prefs.InkSaving = it->get<bool>();
  if (auto it = doc.find("seen"); it != doc.end() && it->is_object()) {
    for (const auto& [id, value] : it->items()) {
      if (value.is_boolean() && value.get<bool>()) prefs.Seen.insert(id);
    }
  }
  return prefs;
}

void addSeen(Prefs& prefs, const std::string& id, const std::set<std::string>& offered) {
  prefs.Seen.insert(id);
  for (bool staleOnly : {true, false}) {
    for (auto it = prefs.Seen.begin(); prefs.Seen.size() > kMaxSeenIds && it != prefs.Seen.end();) {
      if (*it != id && (!staleOnly || offered.count(*it) == 0)) {
        it = prefs.Seen.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::string prefsText(const Prefs& prefs) {
  std::string out = "{\n \"accepted\": ";
  out += prefs.Accepted ? "true" : "false";
  if (prefs.InkSaving) out += ",\n \"inkSaving\": true";
  if (!prefs.Seen.empty()) {
    out += ",\n \"seen\": {";
    bool first = true;
    // std::set<std::string> orders by bytes, as the file wants.
    for (const std::string& id : prefs.Seen) {
      out += first ? "\n  " : ",\n  ";
      first = false;
      out += quoted(id);
      out += ": true";
    }
    out += "\n }";
  }
  out += "\n}";
  return out;
}

std::optional<std::string> savePrefs(const std::filesystem::path& dataDir, const Prefs& prefs) {
  return writeFileSafe(dataDir / kPrefsFile, prefsText(prefs));
}

std::mutex& prefsLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace pelorin
