#include "platform/desktop.h"

namespace pelorin::platform {

std::vector<std::string> appWindowArgs(const std::string& browser, const std::string& address,
                                       int width, int height, const std::string& profile) {
  return {
      browser,
      "--app=" + address,
      "--user-data-dir=" + profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
}

}  // namespace pelorin::platform
