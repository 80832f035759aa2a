#pragma once
// Fake programs for the tests of the POSIX platform: shell scripts that
// record the arguments they were started with.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"

namespace pelorin::platform {

// A fake program: appends each argument on a line of its own to `log`, then
// a line "--end--" once it has all been written.
inline void writeRecorder(const std::filesystem::path& path, const std::filesystem::path& log,
                          const std::string& before = "") {
  testing::writeFile(path, "#!/bin/sh\n" + before +
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                               log.string() + "'\necho --end-- >> '" + log.string() + "'\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline std::vector<std::string> recordedArgs(const std::filesystem::path& log) {
  std::vector<std::string> args;
  std::istringstream in(testing::readFile(log));
  for (std::string line; std::getline(in, line);) {
    if (line != "--end--") args.push_back(line);
  }
  return args;
}

inline bool recorded(const std::filesystem::path& log) {
  return testing::readFile(log).find("--end--\n") != std::string::npos;
}

// Our children that have ended but were not reaped.

}  // namespace pelorin::platform
