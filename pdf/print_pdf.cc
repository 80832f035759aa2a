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

// A move that finds its name taken tries again under the next free name, at
// most this often.
constexpr int kMoveAttempts = 20;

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

bool isPdfSized(const fs::path& file) {
  std::optional<platform::FileStamp> stamp = platform::fileStamp(file);
  return stamp && stamp->regular && stamp->size >= kMinPdfBytes;
}

}  // namespace

PdfResult printPDF(const std::string& url, const fs::path& target, const PdfRun& run,
                   const std::function<std::optional<fs::path>()>& nextFree) {
  PdfResult result;
  fs::path temp = target;
  temp += kPdfPartSuffix;
  std::string browser = platform::edgePath();
  if (browser.empty()) {
    // The caller may have made the temporary file to hold the name.
    platform::removeFile(temp);
    result.error = platform::pdfNeedsBrowserText();
    return result;
  }

  {
    std::unique_lock<std::mutex> shared(sharedProfileInUse, std::try_to_lock);
    fs::path profile = run.profiles / (shared ? std::string("shared") : "run-" + run.runName);
    platform::RunResult ran =
        platform::runWithDeadline(browserArgs(browser, profile, temp, url), run.deadline);
    if (!shared) {
      std::error_code ignored;
      fs::remove_all(profile, ignored);
    }
    // The browser's exit status says nothing: it reports success even when
    // it wrote no file. Only the file tells, and only from a run that ended
    // by itself (a killed run may have left half a file).
    if (!ran.started || ran.timedOut || !isPdfSized(temp)) {
      platform::removeFile(temp);
      result.error = platform::pdfFailedText();
      return result;
    }
  }

  fs::path destination = target;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    std::string error;
    switch (platform::moveNoReplace(temp, destination, &error)) {
      case platform::MoveResult::kMoved:
        if (destination != target) {
          fs::path held = destination;
          held += kPdfPartSuffix;
          platform::removeFile(held);
        }
        result.path = destination;
        return result;
      case platform::MoveResult::kFailed:
        result.error = error;
        return result;
      case platform::MoveResult::kTaken: {
        std::optional<fs::path> next = nextFree();
        if (!next) {
          result.error = error;
          return result;
        }
        destination = *next;
        break;
      }
    }
  }
  result.error = platform::pdfFailedText();
  return result;
}

}  // namespace pelorin
