#pragma once
// "draft.json" in the data folder: the game being written, kept byte for
// byte as the page sent it.
#include <filesystem>
#include <string>
#include <string_view>

#include "store/result.h"

namespace pelorin {

// The JSON text the draft holds, or "null" when it is missing, unreadable or
// not valid JSON.
std::string readDraft(const std::filesystem::path& dataDir);

// REQUIRES: `json` is one valid JSON value. Replaces the draft by a safe
// write; a failure carries the system's text.
StoreStatus writeDraft(const std::filesystem::path& dataDir, std::string_view json);

}  // namespace pelorin
