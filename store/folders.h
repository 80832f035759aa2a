#pragma once
// The program's four folders. Paths are computed afresh on every call from
// the environment; only outputDir makes its folder.
#include <filesystem>

namespace pelorin {

std::filesystem::path configDir();     // data folder: prefs.json, draft.json
std::filesystem::path savedDir();      // data folder + "saved"
std::filesystem::path outputDir();     // Documents + "Pelorin", made on every call
std::filesystem::path documentsDir();  // the Documents folder
std::filesystem::path localDir();      // browser profiles "window" and "print"

}  // namespace pelorin
