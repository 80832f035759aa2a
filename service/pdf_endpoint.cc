#include "service/pdf_endpoint.h"

#include <nlohmann/json.hpp>

#include "base/app.h"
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
  JobRequest job;
};

// A record of a text `name`, any `data` and an optional list of texts `parts`.
std::optional<PdfBody> readPdfBody(const ApiRequest& request) {
  auto body = readJsonValue(request);
  if (!body || body->front() != '{') return std::nullopt;
  auto name = recordText(*body, "name");
  auto job = readJobRequest(*body);
  if (!name || !job) return std::nullopt;
  return PdfBody{std::move(*name), std::move(*job)};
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

  std::string id = context.addJob(std::move(body->job.data), std::move(body->job.parts));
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
