/*
 * Tests that local time carries the zone's offset from UTC, and that serial dates count days from
 * 30 December 1899, with the hour as a fraction of a day.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Clock, LocalTimeCarriesZoneOffset) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const platform::LocalTime t = platform::ToLocal(0);
  EXPECT_EQ(t.utcOffsetSeconds, 8 * 3600);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.hour, 8);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(platform::ToLocal(0).utcOffsetSeconds, 0);
  unsetenv("TZ");
  tzset();
}

TEST(Clock, SerialDateCountsDaysFrom1899) {
  platform::LocalTime t;
  t.year = 1899; t.month = 12; t.day = 30;
  EXPECT_DOUBLE_EQ(platform::SerialDateTime(t), 0.0);
  t.year = 2000; t.month = 1; t.day = 1; t.hour = 12;
  // Noon adds half a day: 1 January 2000 is 36526 days after the start date, so the result is
  // 36526.5.
  EXPECT_DOUBLE_EQ(platform::SerialDateTime(t), 36526.5);
}
