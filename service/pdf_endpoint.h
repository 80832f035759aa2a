#pragma once
// "/api/pdf": the print kit of a game as a PDF file in the output folder.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/print_pdf.h"
#include "service/api.h"

namespace pelorin {

// Browser runs at once; more requests wait for their turn.
constexpr std::size_t kPdfRunsAtOnce = 2;

struct PdfContext {
  // Files the game and the chosen sections as a job; gives its id.
  std::function<std::string(std::string data, std::optional<std::vector<std::string>> parts)>
      addJob;
  std::string address;  // the service address, "127.0.0.1:" + port
  // Raises (+1) and lowers (-1) the count that holds off the idle exit.
  std::function<void(int)> setBusy;
  std::chrono::milliseconds deadline = kPdfDeadline;
};

// Replies {"path": …} once the file is in place (and opens it), or the
// user's sentence. Blocks for the whole browser run.
ApiResult pdfEndpoint(const PdfContext& context, const ApiRequest& request);

}  // namespace pelorin
