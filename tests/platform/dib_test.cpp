/*
 * Tests that a DIB section is created only for top-down, uncompressed, 32-bit headers within the
 * side and memory limits. It also checks that a memory DC, once the section is selected into it,
 * draws into the section's pixels as blue, green, red, alpha bytes.
 */
#include "platform/dib.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DibSectionTest, AcceptsOnlyTopDown32BitSizesCairoAndMemoryCanHold) {
  struct Case {
    DibHeader header;
    bool created;
  };
  auto header = [](std::int32_t width, std::int32_t height) {
    DibHeader h;
    h.width = width;
    h.height = height;
    return h;
  };
  // A 24-bit header and a header with a non-zero compression value must each be refused, even at a
  // size that is otherwise accepted.
  DibHeader bits24 = header(4, -4);
  bits24.bitCount = 24;
  DibHeader compressed = header(4, -4);
  compressed.compression = 3;
  // A negative height marks a top-down image. 16384 by 16384 pixels at 4 bytes each is exactly 1
  // GiB, so one more row passes the memory limit.
  const Case cases[] = {
      {header(1, -1), true},
      {header(1100, -800), true},
      {header(kMaxDibSide, -1), true},
      {header(kMaxDibSide + 1, -1), false},
      {header(1, -(kMaxDibSide + 1)), false},
      {header(16384, -16384), true},   // exactly 1 GiB
      {header(16384, -16385), false},  // beyond the memory limit
      {header(4, 4), false},           // bottom-up
      {header(0, -4), false},
      {header(-4, -4), false},
      {bits24, false},
      {compressed, false},
  };
  for (const Case& c : cases) {
    const auto section = DibSection::Create(c.header);
    EXPECT_EQ(section != nullptr, c.created) << c.header.width << " x " << c.header.height;
    // Only sections no wider than 1100 are inspected. The reported height is positive and each row
    // holds four bytes per pixel, so a width of 1100 gives a 4400-byte stride.
    if (section && c.header.width <= 1100) {
      EXPECT_EQ(section->Width(), c.header.width);
      EXPECT_EQ(section->Height(), -c.header.height);
      EXPECT_EQ(section->Stride(), c.header.width * 4);
      EXPECT_EQ(section->Pixels()[0], 0);
    }
  }
}

TEST(MemoryDcTest, DrawsIntoTheSectionInBlueGreenRedOrder) {
  DibHeader header;
  header.width = 3;
  header.height = -2;
  auto section = DibSection::Create(header);
  auto dc = MemoryDc::CreateCompatible();
  ASSERT_TRUE(section && dc);
  // A newly created DC has no cairo context until a section is selected into it.
  EXPECT_EQ(dc->Context(), nullptr);
  ASSERT_TRUE(dc->Select(section.get()));
  cairo_set_source_rgb(dc->Context(), 1.0, 0.5, 0.0);
  cairo_rectangle(dc->Context(), 0, 0, 3, 1);  // the top row only
  cairo_fill(dc->Context());
  // Flushing makes the cairo drawing reach the section's memory before the bytes are read.
  dc->Flush();
  const std::uint8_t* p = section->Pixels();
  EXPECT_EQ(p[0], 0);    // blue
  EXPECT_NEAR(p[1], 128, 1);
  EXPECT_EQ(p[2], 255);  // red
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(p[3 * 4 + 2], 0) << "the second row is untouched";
  // Selecting null fails and leaves the DC with no context.
  EXPECT_FALSE(dc->Select(nullptr));
  EXPECT_EQ(dc->Context(), nullptr);
}

}  // namespace
}  // namespace platform
