// Raw bytes as a client would send them, through the header parser and its
// limits, the Host rule, the host check and the token guard. Nothing here
// may throw or crash; screenRawRequest runs what a connection runs before
// the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "service/http_server.h"
#include "service/service.h"

namespace {

pelorin::HttpHandler& handler() {
  static pelorin::HttpHandler* const instance =
      pelorin::makeHandler(
          pelorin::ServiceConfig{"0123456789abcdef0123456789abcdef0123456789abcdef",
                                 "127.0.0.1:47845", nullptr, nullptr})
          .release();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // "/gosite" passes the screen and opens the browser: with no PATH there is
  // nothing to start.
  setenv("PATH", "/nonexistent", 1);
  handler();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int status = pelorin::screenRawRequest(
      std::string_view(reinterpret_cast<const char*>(data), size), handler());
  if (status != 0 && (status < 200 || status > 599)) std::abort();
  return 0;
}
