// The platform layer on Linux and other POSIX desktops: XDG folders,
// getrandom(2), posix_spawn, xdg-open, the FileManager1 D-Bus interface,
// zenity or kdialog, and libcurl.
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/app.h"
#include "shell/platform.h"

extern char** environ;

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMmapThreshold = 256 * 1024;
constexpr int kMallocArenas = 4;

// The value of an environment variable, or "" when unset.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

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

bool isExecutableFile(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of `name` on $PATH, or "" when it is not there.
std::string findOnPath(const std::string& name) {
  std::string path = env("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry means the current folder; a program never looks there.
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / name;
      if (isExecutableFile(candidate)) return candidate.string();
    }
    start = end + 1;
  }
  return "";
}

std::vector<char*> cArgv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

// Spawn attributes shared by every child: its own session (detached) or its
// own process group (killable as a whole), default signal handling
// (ignored SIGPIPE would otherwise be inherited through exec), an empty
// signal mask, standard streams on /dev/null so that a long-lived child
// never holds our output pipes open, and no other descriptor of ours.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;

  explicit SpawnSetup(bool ownSession) {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    flags |= ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else is inherited: a browser that kept a copy of our listening
    // socket would hold the fixed port long after we have ended.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Waits for `pid`, retrying on signals. Returns its wait status.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Polls `fd` for readability for at most `timeout`; false on time-out.
bool pollReadable(int fd, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (n > 0) return true;
    if (n == 0) {
      if (left.count() == 0) return false;
      continue;  // poll's own clock may end a little early
    }
    if (errno != EINTR) return false;
  }
}

// Waits for `pid` at most `deadline`. True with *status set when it ended.
bool waitWithDeadline(pid_t pid, std::chrono::milliseconds deadline, int* status) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    bool ended = pollReadable(pidfd, deadline);
    ::close(pidfd);
    if (!ended) return false;
    *status = waitFor(pid);
    return true;
  }
  // Kernels without pidfd: look every few milliseconds.
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool isLoopbackUrl(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string_view rest = std::string_view(url).substr(scheme + 3);
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (rest.starts_with(host) &&
        (rest.size() == host.size() || rest[host.size()] == ':' || rest[host.size()] == '/'))
      return true;
  }
  return false;
}

// A path as a file: URL, every byte outside the unreserved set and '/'
// percent-encoded (a comma would otherwise split dbus-send's array).
std::string fileUrl(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct Capped {
  std::string* body;
  std::size_t maxBytes;
  bool capped = false;
};

std::size_t writeCapped(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Capped*>(user);
  std::size_t n = size * count;
  std::size_t room = sink->maxBytes - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    sink->capped = true;
    return 0;  // ends the transfer; what was read is kept
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

void prepareProcess() {
  // A peer that closes its socket early must give an EPIPE error on the
  // write, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();
  // Large buffers (request bodies, replies) go back to the system as soon as
  // they are freed: with the default sliding threshold they are carved from
  // the heap after the first one, and a burst of them stays resident. Few
  // arenas keep address space small when many workers run at once.
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  ::mallopt(M_ARENA_MAX, kMallocArenas);
}

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

fs::path roamingDataHome() { return xdgBase("XDG_DATA_HOME", ".local/share"); }

fs::path localDataHome() { return xdgBase("XDG_CACHE_HOME", ".cache"); }

fs::path documentsDir() {
  fs::path home = anyHome();
  fs::path fromConfig = userDocumentsDir(home);
  return fromConfig.empty() ? home / "Documents" : fromConfig;
}

bool randomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  SpawnSetup setup(/*ownSession=*/true);
  std::vector<char*> args = cArgv(argv);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0)
    return false;
  // The child may live for hours (a browser window); a thread of its own
  // reaps it so that no zombie is left, and waits only for this pid so that
  // runWithDeadline's own waits are never disturbed.
  try {
    std::thread([pid] { waitFor(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child is left to be reaped when we end.
  }
  return true;
}

RunResult runWithDeadline(const std::vector<std::string>& argv,
                          std::chrono::milliseconds deadline) {
  RunResult result;
  if (argv.empty()) return result;
  SpawnSetup setup(/*ownSession=*/false);
  std::vector<char*> args = cArgv(argv);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0)
    return result;
  result.started = true;
  int status = 0;
  if (!waitWithDeadline(pid, deadline, &status)) {
    result.timedOut = true;
    ::kill(-pid, SIGKILL);
    status = waitFor(pid);
  }
  result.exitCode = exitCodeOf(status);
  return result;
}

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

void messageBox(const std::string& text) {
  const std::string title(kApp.title);
  std::vector<std::string> argv;
  if (!findOnPath("zenity").empty()) {
    // The text is plain: without --no-markup a '<' or '&' in it would be
    // read as Pango markup and the dialog would show nothing.
    argv = {"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text};
  } else if (!findOnPath("kdialog").empty()) {
    argv = {"kdialog", "--title", title, "--msgbox", text};
  }
  if (!argv.empty()) {
    // Modal: the caller goes on only after the user has closed it.
    RunResult shown = runWithDeadline(argv, std::chrono::hours(24 * 365));
    if (shown.started && shown.exitCode == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

namespace {

// libcurl, and the TLS, Kerberos and LDAP libraries it brings, are loaded on
// the first request: most runs never call out, and an idle program should
// not carry them in memory nor pay for loading them at start.
struct CurlApi {
  CURLcode (*globalInit)(long);
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*easyStrerror)(CURLcode);
  void (*easyCleanup)(CURL*);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
};

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

const CurlApi* loadCurl() {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  auto* api = new CurlApi{};
  bool ok = bind(library, "curl_global_init", api->globalInit) &&
            bind(library, "curl_easy_init", api->easyInit) &&
            bind(library, "curl_easy_setopt", api->easySetopt) &&
            bind(library, "curl_easy_perform", api->easyPerform) &&
            bind(library, "curl_easy_getinfo", api->easyGetinfo) &&
            bind(library, "curl_easy_strerror", api->easyStrerror) &&
            bind(library, "curl_easy_cleanup", api->easyCleanup) &&
            bind(library, "curl_slist_append", api->slistAppend) &&
            bind(library, "curl_slist_free_all", api->slistFreeAll);
  if (!ok || api->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    delete api;
    return nullptr;
  }
  return api;
}

const CurlApi* curlApi() {
  static const CurlApi* const api = loadCurl();
  return api;
}

}  // namespace

HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes) {
  HttpReply reply;
  const CurlApi* api = curlApi();
  if (!api) {
    reply.error = "libcurl could not be loaded";
    return reply;
  }
  CURL* curl = api->easyInit();
  if (!curl) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  Capped sink{&reply.body, maxBytes};
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = api->slistAppend(list, h.c_str());
  list = api->slistAppend(list, "Expect:");  // no 100-continue round trip

  auto set = api->easySetopt;
  set(curl, CURLOPT_URL, url.c_str());
  set(curl, CURLOPT_NOSIGNAL, 1L);
  set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  set(curl, CURLOPT_HTTPHEADER, list);
  set(curl, CURLOPT_WRITEFUNCTION, writeCapped);
  set(curl, CURLOPT_WRITEDATA, &sink);
  if (isLoopbackUrl(url)) set(curl, CURLOPT_NOPROXY, "*");
  if (url.starts_with("https://")) {
    set(curl, CURLOPT_FOLLOWLOCATION, 1L);
    set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(curl, CURLOPT_MAXREDIRS, 10L);
  }
  if (method == "GET") {
    set(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (method == "POST") {
      set(curl, CURLOPT_POST, 1L);
    } else {
      set(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(curl, CURLOPT_POSTFIELDS, body.data());
  }

  CURLcode code = api->easyPerform(curl);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.capped)) {
    reply.ok = true;
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.error = api->easyStrerror(code);
  }
  api->slistFreeAll(list);
  api->easyCleanup(curl);
  return reply;
}

}  // namespace pelorin::platform
