#pragma once
// A network namespace of a test's own, for tests of what the system reports
// about its interfaces. It is made by one thread for itself alone, so the
// rest of the test program keeps its network, and it goes with that thread,
// taking every interface made in it along.
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace pelorin::platform {

// Long enough for `ip` on a loaded machine.
constexpr std::chrono::milliseconds kIpCommandDeadline{30000};

inline std::string ipProgram() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return "ip";
}

struct NamespaceRun {
  bool ran = false;
  // The system would not make the namespace or an interface in it, as it
  // refuses a user that is not root or a kernel without veth: a test skips.
  bool refused = false;
  std::string why;
};

// In a new network namespace whose loopback is up: runs `ip` with each of
// `ipCommands` as its arguments, then `body`, all on one thread.
inline NamespaceRun inOwnNetNamespace(const std::vector<std::vector<std::string>>& ipCommands,
                                      const std::function<void()>& body) {
  NamespaceRun result;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      result.refused = true;
      result.why = std::string("no network namespace: ") + std::strerror(errno);
      return;
    }
    std::vector<std::vector<std::string>> commands{{"link", "set", "lo", "up"}};
    commands.insert(commands.end(), ipCommands.begin(), ipCommands.end());
    for (std::vector<std::string> args : commands) {
      args.insert(args.begin(), ipProgram());
      RunResult run = runWithDeadline(args, kIpCommandDeadline);
      if (!run.started || run.timedOut || run.exitCode != 0) {
        result.refused = !run.started || (args[1] == "link" && args[2] == "add");
        result.why = "failed:";
        for (const std::string& arg : args) result.why += " " + arg;
        return;
      }
    }
    body();
    result.ran = true;
  }).join();
  return result;
}

}  // namespace pelorin::platform
