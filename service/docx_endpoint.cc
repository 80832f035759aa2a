#include "service/docx_endpoint.h"

#include <nlohmann/json.hpp>

#include "base/app.h"
#include "base/json_text.h"
#include "docx/package.h"
#include "service/docx_request.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/safe_file.h"

namespace pelorin {

ApiResult docxEndpoint(const std::function<std::filesystem::path()>& outputDir,
                       const std::function<void(const std::filesystem::path&)>& open,
                       const ApiRequest& request) {
  const auto text = readJsonValue(request);
  if (!text) return ApiResult::fail(kBadBody);
  if (jsonShape(*text).containers > kMaxDocxContainers) return ApiResult::fail(kDocxFailed);
  const auto body = readJson(request);
  if (!body) return ApiResult::fail(kBadBody);
  const auto docx = readDocxRequest(*body);
  if (!docx) return ApiResult::fail(kBadBody);

  const Doc& doc = docx->Document;
  const DocxResult package = makeDocx(doc.Title, doc.Credit, doc.Blocks);
  if (package.error) return ApiResult::fail(kDocxFailed);
  // The name is taken and the file written in one step, so two requests of
  // one name at once get two files; a failed write leaves no file behind.
  const auto written =
      writeNewFile(outputDir(), safeName(docx->Name, kApp.title), ".docx", package.bytes);
  if (!written.ok()) return ApiResult::fail(kDocxFailed);
  open(written.value());
  const std::u8string path = written.value().u8string();
  const std::string utf8(path.begin(), path.end());
  return ApiResult::json(nlohmann::json{{"path", utf8}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace pelorin
