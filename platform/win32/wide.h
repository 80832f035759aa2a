#pragma once
// Text and lookups shared by the Win32 files of the platform layer. Every
// call into the system takes UTF-16; the rest of the program speaks UTF-8.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError's), in UTF-8.
std::string errorText(DWORD error);

// The value of an environment variable, or "" when unset.
std::wstring wideEnv(const wchar_t* name);

// A command line that CommandLineToArgvW (and so every C run-time) splits
// back into exactly `argv`.
std::wstring commandLine(const std::vector<std::wstring>& argv);

// The full path of a program: itself when it names a folder, else the first
// `name` (".exe" added when it has no extension) in a folder of PATH; the
// current folder is never searched. "" when there is none.
std::filesystem::path findProgram(const std::wstring& name);

// A file in the Windows system folder (System32), never looked up on PATH.
std::filesystem::path systemProgram(const wchar_t* name);

}  // namespace pelorin::platform
