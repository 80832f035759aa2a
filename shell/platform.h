#pragma once
// Everything the program asks of the operating system and the desktop.
// One implementation file per platform (platform_posix.cc, later
// platform_win32.cc), chosen by the build; nothing else tests the platform.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pelorin::platform {

// Process-wide settings the platform needs, made once at the start of run
// (on POSIX: a write to a closed socket fails with EPIPE instead of ending
// the process; the descriptor limit is raised; freed large buffers go back
// to the system).
void prepareProcess();
// Raises the soft limit of open descriptors to the hard limit, so that many
// connections at once do not starve the service of files and sockets.
void raiseDescriptorLimit();

// ---- folders the system names ----
// The roaming application-data folder, or empty when the system names none.
std::filesystem::path roamingDataHome();
// The local application-data folder, or empty when the system names none.
std::filesystem::path localDataHome();
// The user's Documents folder (never empty: falls back to home + Documents).
std::filesystem::path documentsDir();

// ---- randomness ----
// Fills `out` from the system's cryptographic random source; false on failure.
bool randomBytes(void* out, std::size_t size);

// ---- processes ----
// Starts argv[0] (looked up on PATH) with the given arguments, hidden, and
// never waits for it; no zombie is left. False when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

struct RunResult {
  bool started = false;
  bool timedOut = false;  // the deadline passed and the process group was killed
  int exitCode = -1;
};
// Starts argv and waits for it at most `deadline`; on time-out kills its
// whole process group.
RunResult runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);

// ---- the browser and the desktop ----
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
// A modal information message with the program's title; returns when closed.
void messageBox(const std::string& text);

// ---- HTTP client (loopback probe, quit request, site channel) ----
struct HttpReply {
  bool ok = false;  // a reply came (any status)
  long status = 0;
  std::string body;  // at most maxBytes
  std::string error;
};
HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes);

}  // namespace pelorin::platform
