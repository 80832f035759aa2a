#pragma once
// Making a PDF file of a page of ours with the browser, headless.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

constexpr std::chrono::milliseconds kPdfDeadline{120'000};
// A browser that failed still may leave a file behind: an empty one, or a
// stub of a few bytes. Anything smaller than this is no PDF of ours.
constexpr std::int64_t kMinPdfBytes = 500;
// The browser writes here, beside the target, until the file is checked.
inline constexpr std::string_view kPdfPartSuffix = ".part.pdf";

struct PdfRun {
  // The folder under which the browser's profiles for PDF runs live.
  std::filesystem::path profiles;
  // Names this run's own profile folder when the shared one is in use.
  std::string runName;
  std::chrono::milliseconds deadline = kPdfDeadline;
};

struct PdfResult {
  std::optional<std::filesystem::path> path;  // where the file is, on success
  std::string error;                          // the user's sentence, on failure
};

// Prints the page at `url` to `target`: the browser writes target +
// ".part.pdf", which is checked and then moved to `target` without ever
// replacing a file; when something has taken `target` meanwhile, the file
// goes to the next path `nextFree` gives. A file `nextFree` left beside
// that path, path + kPdfPartSuffix, to hold the name, is removed then.
// The temporary file is the caller's to make beforehand, empty, to hold the
// name; it is gone afterwards whatever happens, unless the move failed.
// REQUIRES: the folder of `target` exists.
PdfResult printPDF(const std::string& url, const std::filesystem::path& target, const PdfRun& run,
                   const std::function<std::optional<std::filesystem::path>()>& nextFree);

}  // namespace pelorin
