#pragma once
// The browser and the desktop: app windows, the default browser, the
// programs associated with files, the file manager.
#include <filesystem>
#include <string>
#include <vector>

namespace pelorin::platform {

// Full path of the app-window browser, looked up afresh on every call, or
// empty when there is none.
std::string edgePath();
// Opens an app window (a browser window without controls) on the address,
// with the profile folder and size given; falls back to openBrowser.
void openApp(const std::string& address, int width, int height,
             const std::filesystem::path& profile);
// The app window's command line for the browser at `browser`, the same on
// every system; browserSystemSwitches() go after it.
std::vector<std::string> appWindowArgs(const std::string& browser, const std::string& address,
                                       int width, int height, const std::string& profile);
// Opens an address in the user's default browser.
void openBrowser(const std::string& address);
// Opens a file or folder with the program the desktop associates with it.
void openFile(const std::filesystem::path& path);
// Shows the file selected in its folder.
void selectInFolder(const std::filesystem::path& path);

// Switches that this system's browser needs after the caller's own, for a
// window as for a headless run (on POSIX, when running as root,
// "--no-sandbox": Chromium will not start as root without it).
std::vector<std::string> browserSystemSwitches();

// The user's sentences when a PDF is to be made and no browser can make it,
// and when the browser made none; they name what this system offers
// instead.
std::string pdfNeedsBrowserText();
std::string pdfFailedText();

}  // namespace pelorin::platform
