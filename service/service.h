#pragma once
// The request handler of the local web service: host check, route table,
// token guard and reply envelope, page assembly and the endpoints.
#include <functional>
#include <memory>
#include <string>

#include "service/http_server.h"

namespace pelorin {

struct ServiceConfig {
  std::string token;    // the page token
  std::string address;  // the service address, "127.0.0.1:" + port
  // Called for every request that passes the host check: a sign of life.
  std::function<void()> seen;
  std::function<void()> quit;  // ends the process at once
};

std::unique_ptr<HttpHandler> makeHandler(ServiceConfig config);

}  // namespace pelorin
