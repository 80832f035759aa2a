#pragma once
// The two game files to pass on, written into the output folder: the game
// file for editing ("/api/itemfile") and the self-contained web page that
// plays the game ("/api/export").
#include "service/api.h"
#include "service/page.h"

namespace pelorin {

ApiResult itemFileEndpoint(const ApiRequest& request);
// `values` fill the game page as the play window's page is filled.
ApiResult exportEndpoint(const PageValues& values, const ApiRequest& request);

}  // namespace pelorin
