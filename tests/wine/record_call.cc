// A stand-in for a Windows program (msedge.exe) in the tests under Wine:
// appends one JSON line {"name", "args", "pid"} to the file named by
// PELORIN_RECORD_LOG, the arguments split as every C run-time splits them,
// and exits.
#include <windows.h>
// After windows.h: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "json_string.h"

namespace {

std::string utf8(const wchar_t* text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  wchar_t log[32768];
  if (!argv || !::GetEnvironmentVariableW(L"PELORIN_RECORD_LOG", log, 32768)) return 2;
  std::string name = utf8(argv[0]);
  std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // Appended piece by piece: g++ 12 warns falsely about `"..." + string`.
  std::string line = "{\"name\":";
  line += jsonString(name);
  line += ",\"args\":[";
  for (int i = 1; i < count; ++i) {
    if (i > 1) line += ',';
    line += jsonString(utf8(argv[i]));
  }
  line += "],\"pid\":";
  line += std::to_string(::GetCurrentProcessId());
  line += "}\n";
  HANDLE file = ::CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
