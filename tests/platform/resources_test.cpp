#include "platform/resources.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ResourcesTest, FindsResourcesWithoutRegardToCase) {
  EXPECT_EQ(FindDataResource("SETVOLUME").size(), 167u);
  EXPECT_EQ(FindDataResource("setvolume").data(), FindDataResource("SetVolume").data());
  EXPECT_TRUE(FindDataResource("SETVOLUM").empty());
  EXPECT_TRUE(FindDataResource("SETVOLUMES").empty());
  EXPECT_TRUE(FindDataResource("").empty());
  // The video playback movies are not shipped.
  EXPECT_TRUE(FindDataResource("FLVPLAYBACK").empty());
}

// The volume movie is a sound uncompressed version 6 file whose tags run
// cleanly to the end tag, with the volume pushed as a 32-bit integer at
// offsets 99 to 102.
TEST(ResourcesTest, SetVolumeMovieLayout) {
  const auto movie = FindDataResource("SETVOLUME");
  ASSERT_EQ(movie.size(), 167u);
  EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "FWS");
  EXPECT_EQ(movie[3], 6);
  EXPECT_EQ(movie[4] | movie[5] << 8 | movie[6] << 16 | movie[7] << 24, 167);
  EXPECT_EQ(movie[98], 7) << "integer push type";
  EXPECT_EQ(movie[99] | movie[100] << 8 | movie[101] << 16 | movie[102] << 24, 85);

  // Header: RECT (5-bit field width, here 0), rate, count.
  const int rectBits = 5 + 4 * (movie[8] >> 3);
  std::size_t at = 8 + static_cast<std::size_t>((rectBits + 7) / 8) + 4;
  std::vector<int> codes;
  std::size_t doActionBody = 0, doActionLength = 0;
  while (at + 2 <= movie.size()) {
    const int header = movie[at] | movie[at + 1] << 8;
    at += 2;
    std::size_t length = header & 0x3F;
    if (length == 0x3F) {
      length = movie[at] | movie[at + 1] << 8 | movie[at + 2] << 16 | static_cast<std::size_t>(movie[at + 3]) << 24;
      at += 4;
    }
    codes.push_back(header >> 6);
    if (header >> 6 == 12) doActionBody = at, doActionLength = length;
    at += length;
    if (header >> 6 == 0) break;
  }
  EXPECT_EQ(at, movie.size()) << "the end tag closes the file";
  EXPECT_EQ(codes, (std::vector<int>{43, 12, 1, 0}));  // label, actions, show frame, end
  ASSERT_GT(doActionBody, 0u);
  EXPECT_GE(99u, doActionBody);
  EXPECT_LE(103u, doActionBody + doActionLength);
  EXPECT_EQ(movie[doActionBody + doActionLength - 1], 0) << "actions end with ActionEnd";
}

}  // namespace
}  // namespace platform
