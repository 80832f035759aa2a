#include "service/pdf_endpoint.h"

#include <nlohmann/json.hpp>

#include "base/app.h"
#include "base/json_span.h"
#include "platform/desktop.h"
#include "service/errors.h"
#include "service/json_body.h"
#include "store/folders.h"
#include "store/safe_file.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

struct PdfBody {
  std::string name;
  std::string data;  // the member as sent; "null" when there is none
  std::optional<std::vector<std::string>> parts;
};

// A record of a text `name`, any `data` and an optional list of texts `parts`.
std::optional<PdfBody> readPdfBody(const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body || body->front() != '{') return std::nullopt;
  PdfBody out{"", "null", std::nullopt};
  auto name = recordText(*body, "name");
  if (!name) return std::nullopt;
  out.name = std::move(*name);
  if (auto data = memberText(*body, "data")) out.data = std::string(*data);
  if (auto parts = memberText(*body, "parts")) {
    nlohmann::json list = nlohmann::json::parse(*parts, nullptr, false);
    if (list.is_null()) return out;
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& id : list) {
      if (!id.is_string()) return std::nullopt;
      ids.push_back(id.get<std::string>());
    }
    out.parts = std::move(ids);
  }
  return out;
}

// Holds the idle exit off for as long as it lives.
class Busy {
 public:
  explicit Busy(const std::function<void(int)>& setBusy) : setBusy_(setBusy) {
    if (setBusy_) setBusy_(+1);
  }
  ~Busy() {
    if (setBusy_) setBusy_(-1);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  const std::function<void(int)>& setBusy_;
};

}  // namespace

ApiResult pdfEndpoint(const PdfContext& context, const ApiRequest& request) {
  auto body = readPdfBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  Busy busy(context.setBusy);

  std::string id = context.addJob(std::move(body->data), std::move(body->parts));
  fs::path folder = outputDir();
  std::string stem = safeName(body->name, kApp.title);
  // The temporary file beside the name is made now, so that a request
  // running at the same time takes the next name.
  auto target = reserveFreePath(folder, stem, ".pdf", kPdfPartSuffix);
  if (!target) return ApiResult::fail(platform::pdfFailedText());

  PdfRun run{localDir() / "print", id, context.deadline};
  std::string kit = "http://" + context.address + "/kit?job=" + id;
  PdfResult made = printPDF(kit, *target, run,
                            [&] { return reserveFreePath(folder, stem, ".pdf", kPdfPartSuffix); });
  if (!made.path) return ApiResult::fail(made.error);

  platform::openFile(*made.path);
  nlohmann::ordered_json reply = {{"path", made.path->string()}};
  return ApiResult::json(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace pelorin
