/*
 * Tests ProgressText(done, total, seconds) and ClockText(seconds), the texts of a progress line.
 */
#include <gtest/gtest.h>

#include "cli/progress_board.h"

namespace {

TEST(ProgressText, FramesPercentRateAndTimeLeft) {
  EXPECT_EQ(cli::ProgressText(0, 24, 0), "0/24 frames   0%");
  // 6 frames in 2 seconds is 3.0 fps; the 18 frames left take 6 seconds, shown as 0:06.
  EXPECT_EQ(cli::ProgressText(6, 24, 2), "6/24 frames  25%  3.0 fps  ETA 0:06");
  EXPECT_EQ(cli::ProgressText(24, 24, 8), "24/24 frames 100%  3.0 fps  ETA 0:00");
  // 0.5 fps leaves 65534 frames for 131068 seconds, which is 36:24:28.
  EXPECT_EQ(cli::ProgressText(1, 65535, 2), "1/65535 frames   0%  0.5 fps  ETA 36:24:28");
  // A total of 0 gives 0% and ETA 0:00 rather than a division by zero.
  EXPECT_EQ(cli::ProgressText(3, 0, 1), "3/0 frames   0%  3.0 fps  ETA 0:00");
}

TEST(ProgressText, ClockShowsHoursOnlyWhenNeeded) {
  EXPECT_EQ(cli::ClockText(0), "0:00");
  EXPECT_EQ(cli::ClockText(59.4), "0:59");
  // Seconds are rounded before splitting into minutes: 59.6 becomes 60, so 1:00.
  EXPECT_EQ(cli::ClockText(59.6), "1:00");
  EXPECT_EQ(cli::ClockText(750), "12:30");
  EXPECT_EQ(cli::ClockText(3723), "1:02:03");
  // Negative times show as 0:00.
  EXPECT_EQ(cli::ClockText(-4), "0:00");
}

}  // namespace
