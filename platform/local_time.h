#pragma once
// The local time of the user's time zone.
#include <cstdint>
#include <optional>

namespace pelorin::platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  long utcOffsetSeconds = 0;  // local time minus UTC, summer time included
};

// The local time at `secondsSinceEpoch`, under the zone in force now (TZ
// included); none when the system cannot tell.
std::optional<LocalTime> localTime(std::int64_t secondsSinceEpoch);

}  // namespace pelorin::platform
