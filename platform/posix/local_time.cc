#include "platform/local_time.h"

#include <ctime>

namespace pelorin::platform {

std::optional<LocalTime> localTime(std::int64_t secondsSinceEpoch) {
  std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // localtime_r, unlike localtime, need not read TZ afresh; tzset does, and
  // returns at once when TZ is unchanged.
  ::tzset();
  if (!::localtime_r(&seconds, &local)) return std::nullopt;
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,  local.tm_hour,
                   local.tm_min,         local.tm_sec,     local.tm_gmtoff};
}

}  // namespace pelorin::platform
