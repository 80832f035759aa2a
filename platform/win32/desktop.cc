// Edge for app windows; the shell's URL handler (rundll32 url.dll) for
// addresses and files; explorer for showing a file in its folder.
#include "platform/desktop.h"

#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/process.h"
#include "platform/win32/process_win32.h"
#include "platform/win32/wide.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

fs::path windowsProgram(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fs::path(L"C:\\Windows") / name;
  return fs::path(std::wstring(folder, n)) / name;
}

void openWithShell(const std::wstring& target) {
  fs::path rundll = systemProgram(L"rundll32.exe");
  startDetachedLine(rundll,
                    commandLine({rundll.wstring(), L"url.dll,FileProtocolHandler", target}));
}

}  // namespace

std::string edgePath() {
  static constexpr const wchar_t* kFolders[] = {L"ProgramFiles(x86)", L"ProgramFiles",
                                                L"LocalAppData"};
  for (const wchar_t* variable : kFolders) {
    std::wstring base = wideEnv(variable);
    if (base.empty()) continue;
    fs::path edge = fs::path(base) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    DWORD attributes = ::GetFileAttributesW(edge.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return utf8Path(edge);
  }
  return "";
}

void openApp(const std::string& address, int width, int height, const fs::path& profile) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> argv =
        appWindowArgs(browser, address, width, height, utf8Path(profile));
    if (startDetached(argv)) return;
  }
  openBrowser(address);
}

void openBrowser(const std::string& address) { openWithShell(widen(address)); }

void openFile(const fs::path& path) { openWithShell(path.wstring()); }

void selectInFolder(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  // explorer reads its own command line: the switch and the quoted path
  // are one word, "/select," directly followed by the path in quotes.
  fs::path explorer = windowsProgram(L"explorer.exe");
  std::wstring line =
      commandLine({explorer.wstring()}) + L" /select,\"" + full.make_preferred().wstring() + L"\"";
  if (!startDetachedLine(explorer, line)) openFile(full.parent_path());
}

std::vector<std::string> browserSystemSwitches() {
  // Edge starts under any account; it needs no switch of the system's.
  return {};
}

std::string pdfNeedsBrowserText() {
  return "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם "
         "\"Microsoft Print to PDF\".";
}

std::string pdfFailedText() {
  return "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
}

}  // namespace pelorin::platform
