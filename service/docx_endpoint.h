#pragma once
// "/api/docx": a Word file of the document a page describes, written under a
// free name in the output folder and opened.
#include <filesystem>
#include <functional>

#include "service/api.h"

namespace pelorin {

// `outputDir` gives the output folder (made when missing) on each call;
// `open` hands the written file to the desktop.
ApiResult docxEndpoint(const std::function<std::filesystem::path()>& outputDir,
                       const std::function<void(const std::filesystem::path&)>& open,
                       const ApiRequest& request);

}  // namespace pelorin
