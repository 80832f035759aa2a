#pragma once
// Starting a program with a command line made by hand, for the few programs
// (explorer) that read their command line their own way.
#include <filesystem>
#include <string>

namespace pelorin::platform {

// Starts `program` with `line` as its whole command line (program name
// included), hidden, never waited for. False when it could not be started.
bool startDetachedLine(const std::filesystem::path& program, const std::wstring& line);

}  // namespace pelorin::platform
