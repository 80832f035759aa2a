/*
 * Reads and replaces the draft file; reading gives the JSON text trimmed of surrounding space, or
 * "null", and writing turns writeFileSafe's error text into a kWriteFailed failure.
 */
#include "store/draft.h"

#include <nlohmann/json.hpp>

#include "base/json_span.h"
#include "base/json_text.h"
#include "platform/files.h"
#include "store/safe_file.h"

namespace pelorin {

namespace {
constexpr std::string_view kDraftName = "draft.json";
}  // namespace

std::string readDraft(const std::filesystem::path& dataDir) {
  std::optional<std::string> text = platform::readFile(dataDir / kDraftName, kMaxStoredBytes);
  // A file edited by hand may carry a byte order mark.
  if (!text || !isJsonText(trimJsonSpace(*text))) return "null";
  // The trimmed bytes are returned rather than a reparse, so key order, spacing and number
  // spelling survive.
  return std::string(trimJsonSpace(*text));
}

StoreStatus writeDraft(const std::filesystem::path& dataDir, std::string_view json) {
  if (auto error = writeFileSafe(dataDir / kDraftName, json)) {
    return StoreFailure{StoreFailure::Kind::kWriteFailed, *error};
  }
  return std::nullopt;
}

}  // namespace pelorin
