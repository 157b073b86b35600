/*
 * Checks the option helpers the conversion relies on: reading and writing frame lists, choosing
 * frames from a movie, naming page sizes, and bounding JPEG quality. Each accepted frame list must
 * also write back in a normal form through FrameListText. Each refused one must raise OptionError
 * whose message quotes the input and gives a reason.
 */
#include "app/conversion_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::FrameRange;

// Ranges match only if they come in the same order with equal first and last frames.
bool Same(const std::vector<FrameRange>& a, const std::vector<FrameRange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || a[i].last != b[i].last) return false;
  }
  return true;
}

TEST(FrameList, ReadsSinglesRangesAndOpenEnds) {
  struct Case {
    const char* text;
    std::vector<FrameRange> ranges;
    const char* written;  // FrameListText of the ranges
  };
  // The written form drops spaces, writes "5-5" as "5", and writes an open end as a trailing dash.
  const Case cases[] = {
      {"1-10,15,20-", {{1, 10}, {15, 15}, {20, FrameRange::kToEnd}}, "1-10,15,20-"},
      {"7", {{7, 7}}, "7"},
      {" 3 - 4 , 9 ", {{3, 4}, {9, 9}}, "3-4,9"},
      {"5-5", {{5, 5}}, "5"},
      {"1-", {{1, FrameRange::kToEnd}}, "1-"},
      {"65535", {{65535, 65535}}, "65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ranges = app::ParseFrameList(c.text);
    EXPECT_TRUE(Same(ranges, c.ranges));
    EXPECT_EQ(app::FrameListText(ranges), c.written);
  }
}

TEST(FrameList, RefusesWhatIsNotAFrameList) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // "0" is refused because frames count from 1. "99999999999" fails as a number rather than as a
  // range.
  const Case cases[] = {
      {"", "empty item"},
      {"1,,3", "empty item"},
      {"2,", "empty item"},
      {"0", "\"0\" is not a frame number (frames count from 1)"},
      {"-5", "does not start with a frame number"},
      {"9-3", "\"9-3\" runs backwards"},
      {"1-x", "does not end with a frame number"},
      {"abc", "is not a frame number"},
      {"1.5", "is not a frame number"},
      {"99999999999", "is not a frame number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      app::ParseFrameList(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const app::OptionError& error) {
      const std::string text = error.what();
      // The message must quote the whole input as frame list "..." besides naming the reason.
      EXPECT_NE(text.find(std::string("frame list \"") + c.text + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

TEST(FrameList, SelectionIsOrderedUniqueAndClippedToTheMovie) {
  // An empty list selects every frame of the movie, as zero-based indices.
  EXPECT_EQ(app::SelectedFrames({}, 4), (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(app::SelectedFrames({}, 0), (std::vector<std::int32_t>{}));
  // With 9 frames, 8, 2-3 and 3 give frames 2, 3 and 8 (the repeated 3 kept once), and 10- adds
  // nothing. Zero-based, that is 1, 2 and 7.
  EXPECT_EQ(app::SelectedFrames(app::ParseFrameList("8,2-3,3,10-"), 9), (std::vector<std::int32_t>{1, 2, 7}));
  // A closed range past the last frame is cut to the movie, not refused.
  EXPECT_EQ(app::SelectedFrames(app::ParseFrameList("1-2000000000"), 3), (std::vector<std::int32_t>{0, 1, 2}));
  // A single frame past the end, an open range on a frameless movie, and a range starting at 0 all
  // throw.
  EXPECT_THROW(app::SelectedFrames(app::ParseFrameList("5"), 4), app::OptionError);
  EXPECT_THROW(app::SelectedFrames(app::ParseFrameList("1-"), 0), app::OptionError);
  EXPECT_THROW(app::SelectedFrames({{0, 3}}, 4), app::OptionError);
}

TEST(PageSizeNames, ReadInAnyCaseAndWriteBack) {
  for (auto size : {app::PageSize::kDouble, app::PageSize::kStage, app::PageSize::kA4, app::PageSize::kLetter}) {
    EXPECT_EQ(app::PageSizeFromName(app::PageSizeName(size)), size);
  }
  EXPECT_EQ(app::PageSizeFromName("a4"), app::PageSize::kA4);
  EXPECT_EQ(app::PageSizeFromName("LETTER"), app::PageSize::kLetter);
  EXPECT_FALSE(app::PageSizeFromName("A5").has_value());
  EXPECT_FALSE(app::PageSizeFromName("").has_value());
}

// Both bounds are inclusive.
TEST(JpegQualityRange, AcceptsOneToHundred) {
  EXPECT_EQ(app::CheckedJpegQuality(1), 1);
  EXPECT_EQ(app::CheckedJpegQuality(100), 100);
  EXPECT_THROW(app::CheckedJpegQuality(0), app::OptionError);
  EXPECT_THROW(app::CheckedJpegQuality(101), app::OptionError);
}

}  // namespace
