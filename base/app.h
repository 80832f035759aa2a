#pragma once
// The program's names and numbers in one place: its data folder, its id on
// the maker's site, title, version, fixed port, output folder, the extension
// of its game files and the word its pages use for a game.
#include <cstdint>
#include <string_view>

namespace pelorin {

struct AppDescriptor {
  std::string_view dataFolderName;
  std::string_view siteAppId;
  std::string_view title;
  std::string_view version;
  std::uint16_t port;
  std::string_view outputFolderName;
  std::string_view gameFileExtension;
  std::string_view noun;
};

inline constexpr AppDescriptor kApp{
    "ZelvaneSurvey", "pelorin", "Pelorin", "1.0.0", 47845, "Pelorin", ".survey", "משחק",
};

// The maker's site, its root with the closing slash; empty in a build made
// without one, which then shows no site and asks none.
inline constexpr std::string_view kSiteUrl = PELORIN_SITE_URL;

}  // namespace pelorin
