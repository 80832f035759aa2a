#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/desktop.h"
#include "platform/http_client.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/random.h"
#include "testing/files.h"
#include "testing/poll.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelorin::testing::eventually;
using pelorin::testing::readFile;
using pelorin::testing::ScopedEnv;
using pelorin::testing::TempDir;
using pelorin::testing::writeFile;

// A fake program: appends each argument on a line of its own to `log`, then
// a line "--end--" once it has all been written.
void writeRecorder(const fs::path& path, const fs::path& log, const std::string& before = "") {
  writeFile(path, "#!/bin/sh\n" + before + "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                      log.string() + "'\necho --end-- >> '" + log.string() + "'\n");
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> recordedArgs(const fs::path& log) {
  std::vector<std::string> args;
  std::istringstream in(readFile(log));
  for (std::string line; std::getline(in, line);) {
    if (line != "--end--") args.push_back(line);
  }
  return args;
}

bool recorded(const fs::path& log) { return readFile(log).find("--end--\n") != std::string::npos; }

// Our children that have ended but were not reaped.
int zombieChildren() {
  int zombies = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read after ')'.
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && state == 'Z') ++zombies;
  }
  ::closedir(proc);
  return zombies;
}

TEST(StartDetached, LeavesNoZombie) {
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(startDetached({"true"}));
  EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }))
      << zombieChildren() << " zombies left";
}

TEST(StartDetached, RunsInASessionOfItsOwnWithArgumentsWhole) {
  TempDir dir;
  const fs::path log = dir.path() / "log";
  const fs::path script = dir.path() / "show";
  // Records its own process id and session id before its arguments.
  writeRecorder(script, log, "set -- \"$$\" \"$(cut -d' ' -f6 /proc/$$/stat)\" \"$@\"\n");
  ASSERT_TRUE(startDetached({script.string(), "a b", "", "c'\"d"}));
  ASSERT_TRUE(eventually([&] { return recorded(log); }));
  auto args = recordedArgs(log);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], args[1]) << "the child leads its own session";
  EXPECT_EQ(args[2], "a b");
  EXPECT_EQ(args[3], "");
  EXPECT_EQ(args[4], "c'\"d");
}

TEST(StartDetached, InheritsNoDescriptorOfOurs) {
  TempDir dir;
  const fs::path log = dir.path() / "log";
  const fs::path script = dir.path() / "fds";
  // A descriptor without close-on-exec, as a listening socket may be.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string probe = "[ -e /proc/$$/fd/" + std::to_string(fds[1]) + " ]";
  writeRecorder(script, log, "if " + probe + "; then set -- open; else set -- closed; fi\n");
  ASSERT_TRUE(startDetached({script.string()}));
  ASSERT_TRUE(eventually([&] { return recorded(log); }));
  RunResult r = runWithDeadline({"sh", "-c", probe}, 10s);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(recordedArgs(log), std::vector<std::string>{"closed"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1) << "runWithDeadline's child saw the descriptor";
}

TEST(StartDetached, MissingProgramIsAFailure) {
  EXPECT_FALSE(startDetached({"pelorin-no-such-program"}));
  EXPECT_FALSE(startDetached({}));
}

TEST(RunWithDeadline, ReportsTheExitCode) {
  RunResult r = runWithDeadline({"sh", "-c", "exit 3"}, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(runWithDeadline({"pelorin-no-such-program"}, 10s).started);
}

TEST(RunWithDeadline, KillsTheWholeGroupOnTimeOut) {
  TempDir dir;
  const fs::path pidFile = dir.path() / "pid";
  auto start = std::chrono::steady_clock::now();
  // The shell starts a sleeper in the background and waits for it; both
  // must go when the deadline passes. The deadline leaves the shell time to
  // write the sleeper's pid even on a loaded machine.
  RunResult r =
      runWithDeadline({"sh", "-c", "sleep 60 & echo $! > '" + pidFile.string() + "'; wait"}, 2s);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 15s);
  std::string pid = readFile(pidFile);
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  // Gone, or a zombie waiting for init to reap it: either way, not sleeping.
  EXPECT_TRUE(eventually([&] {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    return text.substr(text.rfind(')') + 2, 1) == "Z";
  }));
}

class FakeBin : public ::testing::Test {
 protected:
  void SetUp() override {
    bin1_ = dir_.path() / "bin1";
    bin2_ = dir_.path() / "bin2";
    fs::create_directories(bin1_);
    fs::create_directories(bin2_);
    env_.set("PATH", bin1_.string() + ":" + bin2_.string());
  }
  fs::path log(const std::string& name) const { return dir_.path() / (name + ".log"); }
  void fake(const fs::path& bin, const std::string& name) { writeRecorder(bin / name, log(name)); }

  TempDir dir_;
  ScopedEnv env_;
  fs::path bin1_, bin2_;
};

TEST_F(FakeBin, EdgePathTakesBrowsersInOrderThenPathOrder) {
  EXPECT_EQ(edgePath(), "") << "no browser on PATH";
  fake(bin2_, "chromium");
  EXPECT_EQ(edgePath(), (bin2_ / "chromium").string()) << "looked up afresh";
  fake(bin1_, "chromium");
  EXPECT_EQ(edgePath(), (bin1_ / "chromium").string()) << "earlier PATH folder first";
  fake(bin2_, "microsoft-edge");
  EXPECT_EQ(edgePath(), (bin2_ / "microsoft-edge").string()) << "Edge before Chromium";
  writeFile(bin1_ / "microsoft-edge-stable", "not executable");
  EXPECT_EQ(edgePath(), (bin2_ / "microsoft-edge").string()) << "only executable files count";
  fs::create_directories(bin1_ / "microsoft-edge-stable.d");
  fs::create_directories(bin1_ / "google-chrome");
  fs::remove(bin1_ / "chromium");
  fs::remove(bin2_ / "chromium");
  fs::remove(bin2_ / "microsoft-edge");
  EXPECT_EQ(edgePath(), "") << "folders do not count";
}

TEST_F(FakeBin, OpenAppPassesTheSwitchesInOrder) {
  fake(bin1_, "chromium");
  fake(bin1_, "xdg-open");
  openApp("http://127.0.0.1:4000/play?job=ab", 1280, 800, "/tmp/a profile/window");
  ASSERT_TRUE(eventually([&] { return recorded(log("chromium")); }));
  std::vector<std::string> expected = {
      "--app=http://127.0.0.1:4000/play?job=ab",
      "--user-data-dir=/tmp/a profile/window",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=1280,800",
  };
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  EXPECT_EQ(recordedArgs(log("chromium")), expected);
  EXPECT_FALSE(fs::exists(log("xdg-open"))) << "no fallback when the browser started";
}

TEST_F(FakeBin, OpenAppFallsBackToTheDefaultBrowser) {
  fake(bin2_, "xdg-open");
  openApp("http://127.0.0.1:4000/", 1400, 900, "/tmp/p");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"http://127.0.0.1:4000/"});
}

TEST_F(FakeBin, OpenFileAndBrowserUseXdgOpen) {
  fake(bin1_, "xdg-open");
  openFile("/tmp/my games/a.docx");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"/tmp/my games/a.docx"});
}

TEST_F(FakeBin, SelectInFolderAsksTheFileManager) {
  fake(bin1_, "dbus-send");
  selectInFolder("/tmp/my games/משחק, 1%.survey");
  ASSERT_TRUE(eventually([&] { return recorded(log("dbus-send")); }));
  std::vector<std::string> expected = {
      "--session",
      "--dest=org.freedesktop.FileManager1",
      "--type=method_call",
      "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1.ShowItems",
      "array:string:file:///tmp/my%20games/%D7%9E%D7%A9%D7%97%D7%A7%2C%201%25.survey",
      "string:",
  };
  EXPECT_EQ(recordedArgs(log("dbus-send")), expected);
}

TEST_F(FakeBin, SelectInFolderFallsBackToTheFolder) {
  fake(bin1_, "xdg-open");
  selectInFolder("/tmp/my games/a.survey");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"/tmp/my games"});
}

TEST_F(FakeBin, MessageBoxWaitsForTheDialog) {
  // The dialog takes a while to be closed; messageBox must not return before.
  writeRecorder(bin2_ / "zenity", log("zenity"), "/bin/sleep 0.3\n");
  messageBox("שלום, <world> & more");
  EXPECT_TRUE(recorded(log("zenity")));
  EXPECT_EQ(recordedArgs(log("zenity")),
            (std::vector<std::string>{"--info", "--no-markup", "--title=Pelorin",
                                      "--text=שלום, <world> & more"}));
}

TEST_F(FakeBin, MessageBoxUsesKdialogWithoutZenity) {
  fake(bin1_, "kdialog");
  messageBox("text");
  EXPECT_EQ(recordedArgs(log("kdialog")),
            (std::vector<std::string>{"--title", "Pelorin", "--msgbox", "text"}));
}

// A one-connection HTTP server on a free loopback port: reads the request
// head and answers with `reply` (or stays silent when `reply` is empty).
class OneShotServer {
 public:
  explicit OneShotServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~OneShotServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string request() {
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
  }

 private:
  void serve() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
    // Read a short body too, when its length is given.
    if (auto at = got.find("Content-Length: "); at != std::string::npos) {
      std::size_t want = std::stoul(got.substr(at + 16));
      while (got.size() - got.find("\r\n\r\n") - 4 < want) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, n);
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      request_ = got;
    }
    if (!reply_.empty()) {
      std::size_t sent = 0;
      while (sent < reply_.size()) {
        ssize_t n = ::send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
    } else {
      while (!stop_) std::this_thread::sleep_for(10ms);
    }
    ::close(c);
  }

  std::string reply_;
  int fd_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string request_;
};

TEST(HttpRequest, KeepsTheFirstBytesUpToTheCap) {
  const std::string body(1 << 20, 'x');
  OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
  HttpReply reply = httpRequest("GET", server.url("/"), {}, "", 5s, 1000);
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, std::string(1000, 'x'));
}

TEST(HttpRequest, SendsMethodHeadersAndBody) {
  OneShotServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}");
  HttpReply reply = httpRequest("POST", server.url("/api/quit"), {"X-Token: abc"}, "{}", 5s, 100);
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":true}");
  std::string request = server.request();
  EXPECT_EQ(request.rfind("POST /api/quit HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nX-Token: abc\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:"), std::string::npos) << request;
  EXPECT_EQ(request.substr(request.size() - 6), "\r\n\r\n{}") << request;
}

TEST(HttpRequest, ASilentServerEndsAtTheDeadline) {
  // A proxy in the environment must not be asked for a loopback address.
  ScopedEnv env;
  env.set("http_proxy", "http://127.0.0.1:1");
  OneShotServer server("");
  auto start = std::chrono::steady_clock::now();
  HttpReply reply = httpRequest("GET", server.url("/"), {}, "", 300ms, 100);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(reply.error.empty());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);
  EXPECT_NE(server.request().find("GET / HTTP/1.1"), std::string::npos)
      << "the request reached the server, not a proxy";
}

TEST(RandomBytes, FillsTheBuffer) {
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(randomBytes(a, sizeof a));
  ASSERT_TRUE(randomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
}  // namespace pelorin::platform
