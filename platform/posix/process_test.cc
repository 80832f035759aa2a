#include "platform/process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/fake_program.h"
#include "testing/files.h"
#include "testing/poll.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelorin::testing::eventually;
using pelorin::testing::readFile;
using pelorin::testing::TempDir;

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

// Gone, or a zombie waiting for its parent to reap it: either way, not running.
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// Processes that leave the run's group and session, one of them with its
// parent gone, still end with the run: at the deadline, or when the run
// ends by itself.
TEST(RunWithDeadline, NothingTheRunStartedOutlivesIt) {
  struct Case {
    const char* name;
    const char* script;
    bool timesOut;
  } cases[] = {
      {"at the deadline",
       "setsid sleep 60 & echo $! >> \"$1\"; sh -c 'setsid sleep 61 & echo $! >> \"$1\"' sh "
       "\"$1\"; wait",
       true},
      {"after a run that ended by itself",
       "setsid sleep 62 & echo $! >> \"$1\"; sh -c 'setsid sleep 63 & echo $! >> \"$1\"' sh "
       "\"$1\"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path pidFile = dir.path() / "pids";
    RunResult r = runWithDeadline({"sh", "-c", c.script, "sh", pidFile.string()}, 3s);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.timedOut, c.timesOut);
    std::istringstream in(readFile(pidFile));
    std::vector<std::string> pids;
    for (std::string pid; in >> pid;) pids.push_back(pid);
    ASSERT_EQ(pids.size(), 2u);
    for (const std::string& pid : pids) EXPECT_TRUE(eventually([&] { return ended(pid); })) << pid;
  }
}

}  // namespace
}  // namespace pelorin::platform
