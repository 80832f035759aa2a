#include "pdf/print_pdf.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// One browser process at a time can own a profile folder; a second run on
// the same folder hands its work to the first and writes nothing. The
// shared folder stays warm between runs; a run that finds it in use gets a
// fresh folder of its own, removed afterwards.
std::mutex sharedProfileInUse;

std::vector<std::string> browserArgs(const std::string& browser, const fs::path& profile,
                                     const fs::path& temp, const std::string& url) {
  std::vector<std::string> argv = {
      browser,
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + profile.string(),
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=8000",
      "--print-to-pdf=" + temp.string(),
      url,
  };
  for (std::string& s : platform::browserSystemSwitches()) argv.push_back(std::move(s));
  return argv;
}

// Only a whole file of ours counts: the browser's exit status says nothing
// (it reports success even when it wrote no file), and a link at the name
// would install whatever it leads to.
bool isWholePdf(const fs::path& file) {
  std::optional<std::string> start = platform::readFileStart(file, kMinPdfBytes);
  return start && start->size() == static_cast<std::size_t>(kMinPdfBytes) &&
         start->starts_with(kPdfMagic);
}

// Removes what a failed run left at `temp`. A link is removed itself, never
// what it leads to; remove_all does not follow links inside a folder.
void removeLeftover(const fs::path& temp) {
  if (platform::removeFile(temp)) return;
  std::error_code ignored;
  if (fs::is_directory(fs::symlink_status(temp, ignored))) fs::remove_all(temp, ignored);
}

}  // namespace

PdfResult printPDF(const std::string& url, const fs::path& temp, const PdfRun& run) {
  PdfResult result;
  std::string browser = platform::edgePath();
  if (browser.empty()) {
    result.error = platform::pdfNeedsBrowserText();
    return result;
  }

  std::unique_lock<std::mutex> shared(sharedProfileInUse, std::try_to_lock);
  fs::path profile = run.profiles / (shared ? std::string("shared") : "run-" + run.runName);
  platform::RunResult ran =
      platform::runWithDeadline(browserArgs(browser, profile, temp, url), run.deadline);
  if (!shared) {
    std::error_code ignored;
    fs::remove_all(profile, ignored);
  }
  // A killed run may have left half a file.
  if (!ran.started || ran.timedOut || !isWholePdf(temp)) {
    removeLeftover(temp);
    result.error = platform::pdfFailedText();
    return result;
  }
  result.path = temp;
  return result;
}

}  // namespace pelorin
