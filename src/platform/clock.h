#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// A reading of the local clock, broken down, with the zone's offset from UTC.
struct LocalTime {
  int year = 1970;   // full year, e.g. 2026
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;      // 0..23
  int minute = 0;    // 0..59
  int second = 0;    // 0..60
  int millisecond = 0;
  long utcOffsetSeconds = 0;  // local time minus UTC, east positive
};

// The current local time.
LocalTime NowLocal();

// The given instant in the local zone.
LocalTime ToLocal(std::time_t instant, int millisecond = 0);

// Days since 1899-12-30 with the time of day as the fraction: the serial
// date form some identifiers and tags are built from.
double SerialDateTime(const LocalTime& time);

}  // namespace platform
