// Children by posix_spawn, waited for through a pidfd where the kernel has
// them.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace pelorin::platform {

namespace {

constexpr int kMmapThreshold = 256 * 1024;
constexpr int kMallocArenas = 4;
// Every process of a run carries this variable in its environment, with a
// value no other run has, so that one that left the run's process group
// and session (setsid) and lost its parent is still found.
constexpr std::string_view kRunMark = "PELORIN_RUN=";
// Sweeps of the process table at the end of a run: a process may fork
// while its relatives are being killed.
constexpr int kSweeps = 8;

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

// The environment of this process with the run's mark added.
std::vector<std::string> markedEnvironment(const std::string& mark) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with(kRunMark)) continue;
    out.emplace_back(*e);
  }
  out.push_back(mark);
  return out;
}

// pid -> parent pid of every process we can see.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold anything, ')' too: the fields
    // after the last ')' are the state and then the parent.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 > text.size()) continue;
    long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
    out[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
  }
  ::closedir(proc);
  return out;
}

bool carriesMark(pid_t pid, const std::string& mark) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(file, entry, '\0')) {
    if (entry == mark) return true;
  }
  return false;
}

// The processes of a run: `root` and its descendants (none when `root` is
// 0), and any process that carries the run's mark.
std::set<pid_t> processesOfRun(pid_t root, const std::string& mark) {
  std::map<pid_t, pid_t> table = parents();
  std::set<pid_t> found;
  std::vector<pid_t> next;
  if (root > 0) next.push_back(root);
  while (!next.empty()) {
    pid_t p = next.back();
    next.pop_back();
    if (!found.insert(p).second) continue;
    for (const auto& [child, parent] : table) {
      if (parent == p) next.push_back(child);
    }
  }
  const pid_t self = ::getpid();
  for (const auto& [pid, parent] : table) {
    if (pid != self && !found.count(pid) && carriesMark(pid, mark)) found.insert(pid);
  }
  return found;
}

// Kills every process of a run but `root` itself, which the caller waits
// for; the sweeps repeat while they still find any.
// REQUIRES: `root` is 0 or a child not yet waited for (its pid cannot have
// gone to another process).
void killRun(pid_t root, const std::string& mark) {
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    std::set<pid_t> found = processesOfRun(root, mark);
    found.erase(root);
    if (found.empty()) return;
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    std::this_thread::yield();
  }
}

std::string newRunMark() {
  static std::atomic<unsigned long> runs{0};
  return std::string(kRunMark) + std::to_string(::getpid()) + "-" + std::to_string(++runs);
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

void releaseFreeMemory() { ::malloc_trim(0); }

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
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
  const std::string mark = newRunMark();
  std::vector<std::string> environment = markedEnvironment(mark);
  std::vector<char*> envp = cArgv(environment);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), envp.data()) != 0)
    return result;
  result.started = true;
  int status = 0;
  if (!waitWithDeadline(pid, deadline, &status)) {
    result.timedOut = true;
    // The tree is walked while the run's first process still holds it
    // together; then the group, then the first process itself.
    killRun(pid, mark);
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    status = waitFor(pid);
  }
  // Nothing the run started outlives it, whether it ended by itself or not.
  // `pid` is reaped, so only the mark tells the run's processes now.
  killRun(0, mark);
  result.exitCode = exitCodeOf(status);
  return result;
}

}  // namespace pelorin::platform
