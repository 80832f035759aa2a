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
// How every PDF file begins.
inline constexpr std::string_view kPdfMagic = "%PDF-";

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

// Prints the page at `url` into the file `temp`, which must not exist. On
// success `path` is `temp`, and it is a regular file (not a link) of at
// least kMinPdfBytes that begins with kPdfMagic, written by a run that
// ended by itself. On failure nothing is left at `temp`: whatever the
// browser made there (a file, a link, a folder) is removed.
// REQUIRES: the folder of `temp` exists.
PdfResult printPDF(const std::string& url, const std::filesystem::path& temp, const PdfRun& run);

}  // namespace pelorin
