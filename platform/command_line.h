#pragma once
// The program's command line: at most one game file to open. Switches (an
// argument starting with "-") are passed over, so that the extra arguments
// of desktop launchers and browsers never stop a start.
#include <filesystem>
#include <optional>

namespace pelorin::platform {

// The first argument after the program's own name that is not a switch.
// On Windows the arguments are read from the process's UTF-16 command line
// (argc and argv are not used), so every file name survives whole.
std::optional<std::filesystem::path> fileArgument(int argc, char** argv);

}  // namespace pelorin::platform
