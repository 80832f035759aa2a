#pragma once
// The draft and the saved games: the endpoints /api/draft, /api/saved,
// /api/save, /api/load and /api/delete, and the list for /api/state.
#include <filesystem>
#include <string>

#include "service/api.h"

namespace pelorin {

// The saved list as a JSON array text, newest first.
std::string listSaved(const std::filesystem::path& savedDir);
// "draft.json" as the JSON text it holds, or "null" when it is missing,
// unreadable or not valid JSON.
std::string readDraft(const std::filesystem::path& dataDir);

ApiResult draftEndpoint(const std::filesystem::path& dataDir, const ApiRequest& request);
ApiResult savedEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult saveEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult loadEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult deleteEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);

}  // namespace pelorin
