// zenity or kdialog when present, else standard error.
#include "platform/message_box.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/app.h"
#include "platform/posix/search_path.h"
#include "platform/process.h"

namespace pelorin::platform {

void messageBox(const std::string& text) {
  const std::string title(kApp.title);
  std::vector<std::string> argv;
  if (!findOnPath("zenity").empty()) {
    // The text is plain: without --no-markup a '<' or '&' in it would be
    // read as Pango markup and the dialog would show nothing.
    argv = {"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text};
  } else if (!findOnPath("kdialog").empty()) {
    argv = {"kdialog", "--title", title, "--msgbox", text};
  }
  if (!argv.empty()) {
    // Modal: the caller goes on only after the user has closed it.
    RunResult shown = runWithDeadline(argv, std::chrono::hours(24 * 365));
    if (shown.started && shown.exitCode == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace pelorin::platform
