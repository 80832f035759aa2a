#pragma once
// The start sequence: claim the fixed loopback port (or hand over to the
// instance already there, or take over from another version, or fall back to
// a free port), then open the editor window and serve.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/opened_game.h"

namespace pelorin {

// What the identity probe learnt about whatever listens at an address.
struct InstanceInfo {
  bool found = false;  // it is an instance of this program
  std::string version;
  std::string token;
};

inline constexpr std::chrono::milliseconds kProbeDeadline{3000};
inline constexpr std::size_t kProbeMaxBytes = 8 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kQuitDeadline{3000};
// Handing a game of up to 40 MiB to the running instance.
inline constexpr std::chrono::milliseconds kHandOverDeadline{30000};
// After asking another version to quit: wait, then try the port again.
inline constexpr std::chrono::milliseconds kTakeoverWait{250};
inline constexpr int kTakeoverTries = 40;
inline constexpr std::chrono::milliseconds kFirstWindowDelay{150};
inline constexpr int kEditorWidth = 1400;
inline constexpr int kEditorHeight = 900;

// Reads the marks of an editor page: found only when its data-app mark is
// exactly the data folder name.
InstanceInfo parseInstancePage(std::string_view page);

// GET "/" of the address ("127.0.0.1:port") and parseInstancePage; any
// failure reads as not found.
InstanceInfo running(const std::string& address);

// POST /api/quit with the token; the reply and any failure are ignored.
void askToQuit(const std::string& address, const std::string& token);

// POST /api/open with the token: the running instance keeps `game` for the
// editor window opened next. False when it was not taken.
bool handOver(const std::string& address, const std::string& token, const OpenedGame& game);

// Returns only when the start was handed over or given up, or when the
// server's listener failed. `file`, the game file named on the command line,
// is read here, by this process, whichever instance then serves it.
void run(const std::optional<std::filesystem::path>& file = std::nullopt);

}  // namespace pelorin
