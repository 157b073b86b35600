/*
 * Breaks instants down into local calendar fields and turns those fields into serial dates.
 * NowLocal reads the system clock, keeps the part below a second as milliseconds and hands the
 * whole seconds to ToLocal.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

LocalTime ToLocal(std::time_t instant, int millisecond) {
  std::tm parts{};
  localtime_r(&instant, &parts);
  LocalTime result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  result.millisecond = millisecond;
  // tm_gmtoff is the zone's offset east of UTC at that instant, daylight saving included.
  result.utcOffsetSeconds = parts.tm_gmtoff;
  return result;
}

LocalTime NowLocal() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return ToLocal(system_clock::to_time_t(now), static_cast<int>(ms));
}

double SerialDateTime(const LocalTime& time) {
  using namespace std::chrono;
  const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                            day{static_cast<unsigned>(time.day)}};
  // Day zero is 1899-12-30, so 1900-01-01 gives 2, and noon on it gives 2.5.
  const sys_days epoch = year{1899} / December / 30;
  const double days = static_cast<double>((sys_days{date} - epoch).count());
  const double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second + time.millisecond / 1000.0;
  return days + seconds / 86400.0;
}

}  // namespace platform
