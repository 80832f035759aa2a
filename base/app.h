#pragma once
// The app descriptor: the constant record that names the program.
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

inline constexpr std::string_view kSiteUrl = PELORIN_SITE_URL;

}  // namespace pelorin
