#pragma once
// File naming and safe writing: stems for new files, free paths, writes that
// never leave a half-written target, and random ids.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// A file-name stem made from a title the user typed; `fallback` when nothing
// is left of it.
std::string safeName(std::string_view name, std::string_view fallback);

// A path in `folder` for stem + extension that did not exist when looked up:
// "X.pdf", "X (2).pdf", "X (3).pdf", ... None when lookups keep failing for
// another reason than "does not exist" (an unreadable folder).
std::optional<std::filesystem::path> freePath(const std::filesystem::path& folder,
                                              std::string_view stem, std::string_view extension);

// freePath for a file that is first written beside its name, as name +
// `tempSuffix`, and moved there when done: that file is made here, empty and
// new, so that two callers at once never get the same name.
std::optional<std::filesystem::path> reserveFreePath(const std::filesystem::path& folder,
                                                     std::string_view stem,
                                                     std::string_view extension,
                                                     std::string_view tempSuffix);

// Writes `bytes` to path + ".tmp", flushes it to disk and renames it over
// `path`, then flushes the folder. Writes of one path are serialised within
// the process. The file system's own error text on failure.
std::optional<std::string> writeFileSafe(const std::filesystem::path& path, std::string_view bytes);

// 20 lower-case hex digits from 10 random bytes.
std::string newID();
// True when `id` is exactly 20 lower-case hex digits.
bool isID(std::string_view id);

}  // namespace pelorin
