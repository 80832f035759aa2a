// The user's folders on XDG desktops.
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

#include "platform/posix/search_path.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

// $HOME when it names an absolute path, else "".
fs::path homeFromEnv() {
  fs::path home = env("HOME");
  return home.is_absolute() ? home : fs::path();
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else home + the default, else "".
fs::path xdgBase(const char* variable, const char* underHome) {
  fs::path value = env(variable);
  if (value.is_absolute()) return value;
  fs::path home = homeFromEnv();
  return home.empty() ? fs::path() : home / underHome;
}

// The home folder, from $HOME or the password database; the temporary folder
// as a last resort so that callers always get a place.
fs::path anyHome() {
  fs::path home = homeFromEnv();
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  std::error_code ec;
  return fs::temp_directory_path(ec);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, or "" when the file does not name
// one. The file's lines look like XDG_DOCUMENTS_DIR="$HOME/Documents"; the
// value is either "$HOME/..." or an absolute path.
fs::path userDocumentsDir(const fs::path& home) {
  fs::path config = xdgBase("XDG_CONFIG_HOME", ".config");
  if (config.empty()) config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  fs::path found;
  while (std::getline(in, line)) {
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with(kKey)) continue;
    text.remove_prefix(kKey.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.remove_suffix(1);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
    text = text.substr(1, text.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      value += text[i];
    }
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      found = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      found = value;
    }
  }
  return found;
}

}  // namespace

fs::path roamingDataHome() { return xdgBase("XDG_DATA_HOME", ".local/share"); }

fs::path localDataHome() { return xdgBase("XDG_CACHE_HOME", ".cache"); }

fs::path documentsDir() {
  fs::path home = anyHome();
  fs::path fromConfig = userDocumentsDir(home);
  return fromConfig.empty() ? home / "Documents" : fromConfig;
}

}  // namespace pelorin::platform
