// Children by CreateProcessW: no window of their own when they are console
// programs, no handle of ours inherited, and, when waited for under a
// deadline, inside a job object so that the whole tree can be ended.
#include "platform/process.h"

#include <malloc.h>

#include "platform/win32/process_win32.h"
#include "platform/win32/wide.h"

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

struct Started {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
};

// CREATE_SUSPENDED when the caller must act before the child runs.
bool create(const fs::path& program, std::wstring line, DWORD flags, Started* started) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // bInheritHandles FALSE: a browser that kept a copy of our listening
  // socket would hold the fixed port long after we have ended.
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        flags | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &info))
    return false;
  started->process = info.hProcess;
  started->thread = info.hThread;
  return true;
}

std::vector<std::wstring> wideArgs(const std::vector<std::string>& argv) {
  std::vector<std::wstring> out;
  out.reserve(argv.size());
  for (const std::string& arg : argv) out.push_back(widen(arg));
  return out;
}

}  // namespace

bool startDetachedLine(const fs::path& program, const std::wstring& line) {
  Started started;
  if (!create(program, line, 0, &started)) return false;
  // Never waited for: Windows keeps no zombie once the handles are closed.
  ::CloseHandle(started.thread);
  ::CloseHandle(started.process);
  return true;
}

void prepareProcess() {
  // No "insert a disk" or fault dialogs from the system on our behalf.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<std::wstring> args = wideArgs(argv);
  fs::path program = findProgram(args[0]);
  if (program.empty()) return false;
  return startDetachedLine(program, commandLine(args));
}

RunResult runWithDeadline(const std::vector<std::string>& argv,
                          std::chrono::milliseconds deadline) {
  RunResult result;
  if (argv.empty()) return result;
  std::vector<std::wstring> args = wideArgs(argv);
  fs::path program = findProgram(args[0]);
  if (program.empty()) return result;
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return result;
  // Closing the job's last handle ends every process still in it, so
  // nothing the run started outlives it, even when the run ended by itself.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  // Started suspended so that it is in the job before it can start any
  // child of its own: then ending the job ends the whole tree.
  Started child;
  if (!create(program, commandLine(args), CREATE_SUSPENDED, &child)) {
    ::CloseHandle(job);
    return result;
  }
  if (!::AssignProcessToJobObject(job, child.process)) {
    ::TerminateProcess(child.process, 1);
    ::CloseHandle(child.thread);
    ::CloseHandle(child.process);
    ::CloseHandle(job);
    return result;
  }
  result.started = true;
  ::ResumeThread(child.thread);
  ::CloseHandle(child.thread);
  auto millis = deadline.count();
  DWORD wait = millis >= static_cast<long long>(INFINITE) - 1
                   ? INFINITE - 1
                   : static_cast<DWORD>(std::max(0LL, static_cast<long long>(millis)));
  if (::WaitForSingleObject(child.process, wait) == WAIT_TIMEOUT) {
    result.timedOut = true;
    ::TerminateJobObject(job, 1);
    ::WaitForSingleObject(child.process, INFINITE);
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(child.process, &code)) result.exitCode = static_cast<int>(code);
  ::CloseHandle(child.process);
  ::CloseHandle(job);
  return result;
}

void releaseFreeMemory() {
  _heapmin();
  ::HeapCompact(::GetProcessHeap(), 0);
}

void raiseDescriptorLimit() {
  // Windows sockets are kernel handles with no per-process soft limit to
  // raise; nothing to do.
}

}  // namespace pelorin::platform
