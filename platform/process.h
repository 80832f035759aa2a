#pragma once
// Processes: the program's own process-wide settings, and children started
// with their arguments as separate entries, never through a shell.
#include <chrono>
#include <string>
#include <vector>

namespace pelorin::platform {

// Process-wide settings the platform needs, made once at the start of run
// (on POSIX: a write to a closed socket fails with EPIPE instead of ending
// the process; the descriptor limit is raised; freed large buffers go back
// to the system).
void prepareProcess();
// Hands memory the program has freed back to the system, so that resident
// memory falls after a burst of large buffers. May take a few milliseconds.
void releaseFreeMemory();
// Raises the soft limit of open descriptors to the hard limit, so that many
// connections at once do not starve the service of files and sockets.
void raiseDescriptorLimit();

// Starts argv[0] (looked up on PATH) with the given arguments, hidden, and
// never waits for it; no zombie is left. False when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

struct RunResult {
  bool started = false;
  bool timedOut = false;  // the deadline passed and the process group was killed
  int exitCode = -1;
};
// Starts argv and waits for it at most `deadline`; on time-out kills it and
// every process it started, also those that left its process group or
// session. None of them outlives the call, even when argv ended by itself.
RunResult runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);

}  // namespace pelorin::platform
