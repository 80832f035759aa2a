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

std::vector<std::string> browserSystemSwitches() {
  // Chromium refuses to start as root without it.
  if (::geteuid() == 0) return {"--no-sandbox"};
  return {};
}

std::string pdfNeedsBrowserText() {
  return "לשמירה כ-PDF צריך דפדפן Chromium או Edge. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה "
         "כ-PDF\".";
}

std::string pdfFailedText() {
  return "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
}

void openApp(const std::string& address, int width, int height, const fs::path& profile) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> argv =
        appWindowArgs(browser, address, width, height, profile.string());
    for (std::string& s : browserSystemSwitches()) argv.push_back(std::move(s));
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
