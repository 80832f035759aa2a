#pragma once
// The JSON API: every endpoint behind the token guard, by exact path.
#include <functional>
#include <map>
#include <string>

#include "service/api.h"

namespace pelorin {

using Endpoint = std::function<ApiResult(const ApiRequest&)>;

struct EndpointContext {
  std::function<void()> quit;  // ends the process at once
};

// The route table of the API, keyed by exact path ("/api/state", ...).
std::map<std::string, Endpoint, std::less<>> programEndpoints(EndpointContext context);

// Opens the maker's site in the default browser ("/gosite"); nothing in a
// build without one.
void openSite();

}  // namespace pelorin
