#pragma once
// The endpoints that hand a game to a window of its own: "/api/play" (the
// game page) and "/api/print" (the print kit).
#include <string>

#include "jobs/job_table.h"
#include "service/api.h"

namespace pelorin {

inline constexpr int kPlayWidth = 1280;
inline constexpr int kPlayHeight = 800;
inline constexpr int kPrintWidth = 1000;
inline constexpr int kPrintHeight = 800;

// Each files a job and replies at once; the window on the job's page opens
// from a task of its own. `address` is the service address.
ApiResult playEndpoint(JobTable& jobs, const std::string& address, const ApiRequest& request);
ApiResult printEndpoint(JobTable& jobs, const std::string& address, const ApiRequest& request);

}  // namespace pelorin
