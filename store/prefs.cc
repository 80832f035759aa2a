#include "store/prefs.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "store/safe_file.h"

namespace pelorin {

namespace {

constexpr const char* kPrefsFile = "prefs.json";

// A JSON string literal for `text`; bytes that are not UTF-8 become U+FFFD
// rather than failing the whole write.
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Prefs loadPrefs(const std::filesystem::path& dataDir) {
  Prefs prefs;
  std::ifstream in(dataDir / kPrefsFile, std::ios::binary);
  if (!in) return prefs;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return prefs;
  if (auto it = doc.find("accepted"); it != doc.end() && it->is_boolean())
    prefs.Accepted = it->get<bool>();
  if (auto it = doc.find("seen"); it != doc.end() && it->is_object()) {
    for (const auto& [id, value] : it->items()) {
      if (value.is_boolean() && value.get<bool>()) prefs.Seen.insert(id);
    }
  }
  return prefs;
}

std::string prefsText(const Prefs& prefs) {
  std::string out = "{\n \"accepted\": ";
  out += prefs.Accepted ? "true" : "false";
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
