// The platform's Windows functions run alone under Wine, for checks that the
// whole program cannot reach from outside in reasonable time:
//
//   platform_probe fetch URL
//       httpRequest GET URL; prints {"ok","status","body","error"}.
//   platform_probe run MILLIS PIDLOG PROGRAM ARGS...
//       runWithDeadline(PROGRAM ARGS..., MILLIS), then waits a while for every
//       process named in PIDLOG (one pid a line) to end; prints
//       {"started","timedOut","exitCode","pids","alive"}.
//   platform_probe stand-in hang|leave PIDLOG
//       A stand-in for a browser: starts a copy of itself that never ends,
//       appends its own pid and the copy's to PIDLOG, then never ends
//       ("hang") or ends at once with status 0 ("leave").
//   platform_probe sleep TAG
//       Never ends; TAG only names it in the system's process list.
//   platform_probe interfaces
//       netInterfaces() and what roomAddresses picks from it; prints
//       {"interfaces":[{"name","address","up","loopback"}...],"room":[...]}.
//
// What it prints is one JSON line on standard output.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "json_string.h"
#include "platform/http_client.h"
#include "platform/interfaces.h"
#include "platform/process.h"
#include "room/addresses.h"

namespace {

constexpr std::chrono::milliseconds kFetchDeadline{30000};
constexpr std::size_t kFetchMaxBytes = 1 << 20;
// How long a process of the run may take to go after the call returned; a
// process that is still there then has outlived the run.
constexpr DWORD kEndWaitMillis = 15000;

std::string jsonList(const std::vector<DWORD>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

int fetch(const std::string& url) {
  pelorin::platform::HttpReply reply =
      pelorin::platform::httpRequest("GET", url, {}, "", kFetchDeadline, kFetchMaxBytes);
  std::string line = "{\"ok\":";
  line += reply.ok ? "true" : "false";
  line += ",\"status\":" + std::to_string(reply.status);
  line += ",\"body\":" + jsonString(reply.body);
  line += ",\"error\":" + jsonString(reply.error) + "}\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

std::vector<DWORD> readPids(const std::string& log) {
  std::vector<DWORD> pids;
  std::ifstream in(log);
  unsigned long pid = 0;
  while (in >> pid) pids.push_back(static_cast<DWORD>(pid));
  return pids;
}

// True when `pid` is still running after kEndWaitMillis. A pid that cannot
// be opened has ended and been reaped.
bool stillRunning(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  bool running = ::WaitForSingleObject(process, kEndWaitMillis) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

int run(long long millis, const std::string& pidLog, const std::vector<std::string>& argv) {
  pelorin::platform::RunResult result =
      pelorin::platform::runWithDeadline(argv, std::chrono::milliseconds(millis));
  std::vector<DWORD> pids = readPids(pidLog);
  std::vector<DWORD> alive;
  for (DWORD pid : pids) {
    if (stillRunning(pid)) alive.push_back(pid);
  }
  std::string line = "{\"started\":";
  line += result.started ? "true" : "false";
  line += ",\"timedOut\":";
  line += result.timedOut ? "true" : "false";
  line += ",\"exitCode\":" + std::to_string(result.exitCode);
  line += ",\"pids\":" + jsonList(pids);
  line += ",\"alive\":" + jsonList(alive) + "}\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

int interfaces() {
  std::vector<pelorin::NetInterface> list = pelorin::platform::netInterfaces();
  std::string line = "{\"interfaces\":[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) line += ',';
    line += "{\"name\":" + jsonString(list[i].name) +
            ",\"address\":" + jsonString(list[i].address) +
            ",\"up\":" + (list[i].up ? "true" : "false") +
            ",\"loopback\":" + (list[i].loopback ? "true" : "false") + "}";
  }
  line += "],\"room\":[";
  std::vector<std::string> picked = pelorin::roomAddresses(list);
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (i) line += ',';
    line += jsonString(picked[i]);
  }
  line += "]}\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}

[[noreturn]] void sleepForever() {
  for (;;) ::Sleep(INFINITE);
}

int standIn(const std::string& mode, const std::string& pidLog) {
  wchar_t self[MAX_PATH];
  if (!::GetModuleFileNameW(nullptr, self, MAX_PATH)) return 2;
  // The copy carries PIDLOG in its command line, where a test finds it.
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep \"" +
                      std::wstring(pidLog.begin(), pidLog.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child)) {
    return 3;
  }
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  {
    std::ofstream out(pidLog, std::ios::app);
    out << ::GetCurrentProcessId() << '\n' << child.dwProcessId << '\n';
  }
  if (mode == "leave") return 0;
  sleepForever();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "fetch") return fetch(args[1]);
  if (args.size() >= 4 && args[0] == "run") {
    return run(std::stoll(args[1]), args[2],
               std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (args.size() == 3 && args[0] == "stand-in") return standIn(args[1], args[2]);
  if (args.size() == 2 && args[0] == "sleep") sleepForever();
  if (args.size() == 1 && args[0] == "interfaces") return interfaces();
  std::fputs(
      "usage: platform_probe fetch URL | run MILLIS PIDLOG PROGRAM ARGS... | "
      "stand-in hang|leave PIDLOG | sleep TAG | interfaces\n",
      stderr);
  return 64;
}
