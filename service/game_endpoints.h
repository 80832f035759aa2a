#pragma once
// The endpoints of the draft and the saved games: /api/draft, /api/saved,
// /api/save, /api/load and /api/delete.
#include <filesystem>

#include "service/api.h"

namespace pelorin {

ApiResult draftEndpoint(const std::filesystem::path& dataDir, const ApiRequest& request);
ApiResult savedEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult saveEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult loadEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);
ApiResult deleteEndpoint(const std::filesystem::path& savedDir, const ApiRequest& request);

}  // namespace pelorin
