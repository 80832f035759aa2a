#pragma once
// The browser and the desktop: app windows, the default browser, the
// programs associated with files, the file manager.
#include <filesystem>
#include <string>

namespace pelorin::platform {

// Full path of the app-window browser, looked up afresh on every call, or
// empty when there is none.
std::string edgePath();
// Opens an app window (a browser window without controls) on the address,
// with the profile folder and size given; falls back to openBrowser.
void openApp(const std::string& address, int width, int height,
             const std::filesystem::path& profile);
// Opens an address in the user's default browser.
void openBrowser(const std::string& address);
// Opens a file or folder with the program the desktop associates with it.
void openFile(const std::filesystem::path& path);
// Shows the file selected in its folder.
void selectInFolder(const std::filesystem::path& path);

}  // namespace pelorin::platform
