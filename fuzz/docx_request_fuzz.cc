// Any bytes as a "/api/docx" body, through what the endpoint does before it
// writes a file: the size checks, the JSON reader, the request reader and
// the Word writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_text.h"
#include "docx/package.h"
#include "service/docx_request.h"
#include "service/json_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  pelorin::ApiRequest request{"POST", body, false};
  auto text = pelorin::readJsonValue(request);
  if (!text || pelorin::jsonShape(*text).containers > pelorin::kMaxDocxContainers) return 0;
  auto parsed = pelorin::readJson(request);
  if (!parsed) return 0;
  auto docx = pelorin::readDocxRequest(*parsed);
  if (!docx) return 0;
  (void)pelorin::makeDocx(docx->Document.Title, docx->Document.Credit, docx->Document.Blocks);
  return 0;
}
