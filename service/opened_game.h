#pragma once
// A game the program was asked to open from the desktop ("pelorin FILE"):
// read by the process that was given the file, handed to the instance that
// serves, and kept there until an editor window takes it. The pages never
// name a path: they get the content, or the words of the failure.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "service/api.h"
#include "store/safe_file.h"

namespace pelorin {

// A game file larger than this is not one the program wrote: the same cap
// as every stored game.
inline constexpr std::size_t kMaxOpenedGameBytes = kMaxStoredBytes;

// What the page shows when the file could not be had. A file that was read
// but is no game gets the editor's own words for that.
inline constexpr std::string_view kOpenedTooLarge = "הקובץ הזה לא מתאים לתוכנה.";
inline constexpr std::string_view kOpenedUnreadable =
    "לא הצלחנו לקרוא את הקובץ. אולי הוא נמחק או שאין הרשאה לקרוא אותו.";

struct OpenedGame {
  std::string name;   // the file's own name, without its folder
  std::string text;   // its whole content, when it could be read
  std::string error;  // otherwise the words to show; then `text` is empty
};

// Reads the file named on the command line.
OpenedGame readOpenedGame(const std::filesystem::path& path);

// The body that hands `game` to another instance ("/api/open"), and its
// reading there; none when the body is no such record. A content whose body
// would pass the request cap (`maxBodyBytes`) is handed over as too large.
std::string handoverBody(const OpenedGame& game, std::size_t maxBodyBytes);
std::optional<OpenedGame> readHandover(const ApiRequest& request);

// The one game waiting for an editor window; a newer one takes the place of
// an older one not yet taken.
class OpenedGames {
 public:
  void put(OpenedGame game);
  std::optional<OpenedGame> take();

 private:
  std::mutex lock_;
  std::optional<OpenedGame> waiting_;
};

// "/api/open": keeps the game handed over by a later start.
ApiResult openEndpoint(OpenedGames& games, const ApiRequest& request);
// "/api/opened": gives the waiting game once, as {"name", "text"} or
// {"name", "error"}, or {} when none waits.
ApiResult openedEndpoint(OpenedGames& games, const ApiRequest& request);

}  // namespace pelorin
