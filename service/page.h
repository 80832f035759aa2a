#pragma once
// Page assembly: templates filled with the shared pieces, the values of the
// run and, for the job pages, a game.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The values of the run that pages carry, fixed before serving starts.
struct PageValues {
  std::string token;
  std::string emblem;  // data URL
  std::string logo;    // data URL
};

// "data:image/png;base64," + the bytes in standard Base64.
std::string pngDataUrl(std::string_view png);

// JSON text made safe inside a script element: "<", U+2028 and U+2029
// written as \u escapes. Still the same JSON value.
std::string scriptSafe(std::string_view json);

// Fills `page` in three single-scan passes: the shared pieces, then the
// footer, then the values, the data and the parts. Text inserted by a pass is
// never scanned again by the same pass, and the game data, inserted last, is
// never scanned at all. Missing data, parts or room become null. `room`, a
// JSON text, is what the game page's room script starts from.
std::string fillPage(std::string_view page, const PageValues& values,
                     const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts,
                     const std::optional<std::string>& room = std::nullopt);

// The built-in templates.
std::string_view editorTemplate();
std::string_view gameTemplate();
std::string_view kitTemplate();

}  // namespace pelorin
