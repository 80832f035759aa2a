#include "platform/local_time.h"

#include <windows.h>

namespace pelorin::platform {

namespace {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::int64_t ticksOf(const SYSTEMTIME& time) {
  FILETIME file;
  if (!::SystemTimeToFileTime(&time, &file)) return 0;
  return (static_cast<std::int64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

}  // namespace

std::optional<LocalTime> localTime(std::int64_t secondsSinceEpoch) {
  std::int64_t ticks = secondsSinceEpoch * kTicksPerSecond + kEpochTicks;
  if (ticks < 0) return std::nullopt;
  FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  // The zone in force now, with the summer-time rule of that date.
  if (!::FileTimeToSystemTime(&file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return std::nullopt;
  long offset = static_cast<long>((ticksOf(local) - ticksOf(utc)) / kTicksPerSecond);
  return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                   local.wMinute, local.wSecond, offset};
}

}  // namespace pelorin::platform
