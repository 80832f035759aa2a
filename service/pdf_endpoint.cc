#include "service/pdf_endpoint.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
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

// Browser runs are heavy (a few hundred megabytes and a dozen processes
// each), so at most kPdfRunsAtOnce run; the rest wait here for their turn,
// in the order they came, with the busy count held.
class RunTurns {
 public:
  class Turn {
   public:
    explicit Turn(RunTurns& turns) : turns_(turns) {
      std::unique_lock<std::mutex> hold(turns_.lock_);
      const std::uint64_t mine = turns_.nextTicket_++;
      turns_.changed_.wait(
          hold, [&] { return turns_.running_ < kPdfRunsAtOnce && turns_.nowServing_ == mine; });
      ++turns_.nowServing_;
      ++turns_.running_;
      turns_.changed_.notify_all();
    }
    ~Turn() {
      std::lock_guard<std::mutex> hold(turns_.lock_);
      --turns_.running_;
      turns_.changed_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    RunTurns& turns_;
  };

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t nowServing_ = 0;
};

RunTurns& runTurns() {
  static RunTurns* const turns = new RunTurns();  // outlives every worker
  return *turns;
}

}  // namespace

ApiResult pdfEndpoint(const PdfContext& context, const ApiRequest& request) {
  auto body = readPdfBody(request);
  if (!body) return ApiResult::fail(kBadBody);
  Busy busy(context.setBusy);

  std::string id = context.addJob(std::move(body->job.data), std::move(body->job.parts));
  fs::path folder = outputDir();
  std::string stem = safeName(body->name, kApp.title);
  PdfRun run{localDir() / "print", id, context.deadline};
  std::string kit = "http://" + context.address + "/kit?job=" + id;
  PdfResult made;
  {
    RunTurns::Turn turn(runTurns());
    made = printPDF(kit, folder / tempFileName(), run);
  }
  if (!made.path) return ApiResult::fail(made.error);
  // The whole file takes the first free name; nothing is ever replaced.
  StoreResult<fs::path> placed = placeNewFile(folder, stem, ".pdf", *made.path);
  if (!placed.ok()) return ApiResult::fail(platform::pdfFailedText());

  platform::openFile(placed.value());
  nlohmann::ordered_json reply = {{"path", placed.value().string()}};
  return ApiResult::json(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace pelorin
