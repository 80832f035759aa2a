// The desktop through xdg-open and the FileManager1 D-Bus interface; app
// windows from the first Chromium-family browser on PATH.
#include "platform/desktop.h"

#include <unistd.h>

#include <vector>

#include "base/hex.h"
#include "platform/posix/search_path.h"
#include "platform/process.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

// A path as a file: URL, every byte outside the unreserved set and '/'
// percent-encoded (a comma would otherwise split dbus-send's array).
std::string fileUrl(const fs::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      appendUpperHex(out, c);
    }
  }
  return out;
}

}  // namespace

std::string edgePath() {
  static constexpr const char* kBrowsers[] = {
      "microsoft-edge-stable", "microsoft-edge",       "chromium",
      "chromium-browser",      "google-chrome-stable", "google-chrome",
  };
  for (const char* name : kBrowsers) {
    std::string path = findOnPath(name);
    if (!path.empty()) return path;
  }
  return "";
}

void openApp(const std::string& address, int width, int height, const fs::path& profile) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> argv = {
        browser,
        "--app=" + address,
        "--user-data-dir=" + profile.string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate",
        "--autoplay-policy=no-user-gesture-required",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
    };
    // Chromium refuses to start as root without it.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    if (startDetached(argv)) return;
  }
  openBrowser(address);
}

void openBrowser(const std::string& address) { startDetached({"xdg-open", address}); }

void openFile(const fs::path& path) { startDetached({"xdg-open", path.string()}); }

void selectInFolder(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  bool started = startDetached({
      "dbus-send",
      "--session",
      "--dest=org.freedesktop.FileManager1",
      "--type=method_call",
      "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1.ShowItems",
      "array:string:" + fileUrl(full),
      "string:",
  });
  if (!started) openFile(full.parent_path());
}

}  // namespace pelorin::platform
