#pragma once
// The request handler of the local web service: host check, route table,
// token guard and reply envelope, page assembly and the endpoints.
#include <functional>
#include <memory>
#include <string>

#include "jobs/job_table.h"
#include "service/http_server.h"
#include "service/opened_game.h"

namespace pelorin {

// The largest request body the service reads (40 MiB).
inline constexpr std::uint64_t kRequestBodyLimit = 40ull << 20;

struct ServiceConfig {
  std::string token;    // the page token
  std::string address;  // the service address, "127.0.0.1:" + port
  // Called for every request that passes the host check: a sign of life.
  std::function<void()> seen;
  std::function<void()> quit;  // ends the process at once
  // The games handed to the play and print windows; the handler keeps a
  // table of its own when none is given.
  JobTable* jobs = nullptr;
  // Raises (+1) and lowers (-1) the count that holds off the idle exit
  // while a PDF is made.
  std::function<void(int)> setBusy = nullptr;
  // The game waiting for an editor window; the handler keeps a slot of its
  // own when none is given.
  OpenedGames* opened = nullptr;
};

std::unique_ptr<HttpHandler> makeHandler(ServiceConfig config);

}  // namespace pelorin
