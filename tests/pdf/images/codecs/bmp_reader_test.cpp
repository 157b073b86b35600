#include "pdf/images/codecs/bmp_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/pdf/images/bitmap_fixtures.h"

namespace pdf {
namespace {

using rastertests::BitmapRgb;
using rastertests::LargestChannelDifference;
using rastertests::RasterFixture;

void Put32(std::string& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}
std::uint32_t Get32(const std::string& file, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(file[at + i]);
  return value;
}

// Rows of a bottom-up file stored top-down instead, with the height negated:
// the same picture.
std::string StoredTopDown(std::string file) {
  const auto width = static_cast<std::int32_t>(Get32(file, 18));
  const auto height = static_cast<std::int32_t>(Get32(file, 22));
  const int bits = static_cast<std::uint8_t>(file[28]);
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t offset = Get32(file, 10);
  std::string flipped = file;
  for (std::int32_t row = 0; row < height; ++row) {
    flipped.replace(offset + row * stride, stride, file, offset + (height - 1 - row) * stride, stride);
  }
  Put32(flipped, 22, static_cast<std::uint32_t>(-height));
  return flipped;
}

struct DecodeCase {
  const char* fixture;
  int bits;                // the reader's output format
  int tolerance;           // 16-bit channels are scaled differently by ImageMagick
  std::function<std::string(std::string)> change;  // applied to the file first
};

TEST(BmpReader, DecodesEveryLayoutLikeImageMagick) {
  const auto same = [](std::string file) { return file; };
  const DecodeCase cases[] = {
      {"rgb24", 24, 0, same},
      {"rgb24", 24, 0, StoredTopDown},
      {"pal8", 8, 0, same},
      {"pal8", 8, 0, StoredTopDown},
      {"pal4", 8, 0, same},
      {"mono1", 1, 0, same},
      {"mono1", 1, 0, StoredTopDown},
      {"rle8", 8, 0, same},
      {"rgb565", 24, 4, same},
      {"rgb555", 24, 4, same},
      // 16 bits without bit fields are 5-5-5.
      {"rgb555", 24, 4, [](std::string file) { Put32(file, 30, 0); return file; }},
      {"argb32", 32, 0, same},
      // OS/2 1.x core headers (12 bytes, 16-bit sizes, 3-byte palette
      // entries), as ImageMagick's BMP2 writes them.
      {"core_rgb24", 24, 0, same},
      {"core_pal8", 8, 0, same},
      {"core_pal4", 8, 0, same},
      {"core_mono1", 1, 0, same},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string file = c.change(RasterFixture(std::string("bmp/") + c.fixture + ".bmp"));
    ASSERT_FALSE(file.empty());
    TDIBitmap bitmap;
    ASSERT_TRUE(ReadBmp(file, bitmap));
    EXPECT_EQ(bitmap.Width(), 13);
    EXPECT_EQ(bitmap.Height(), 7);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.bits);
    EXPECT_LE(LargestChannelDifference(BitmapRgb(bitmap), RasterFixture(std::string("bmp/") + c.fixture + ".rgb")),
              c.tolerance);
  }
}

// A hand-made 4-bit run-length file: its runs, deltas, absolute runs and
// end codes, with the picture they describe.
std::string Rle4File(const std::string& runs, std::int32_t width, std::int32_t height) {
  std::string file(14 + 40 + 16 * 4, '\0');
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 10, static_cast<std::uint32_t>(file.size()));
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<std::uint32_t>(width));
  Put32(file, 22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 4;
  Put32(file, 30, 2);
  for (int i = 0; i < 16; ++i) {
    file[54 + i * 4] = static_cast<char>(i * 16);      // blue
    file[54 + i * 4 + 1] = static_cast<char>(i);       // green
    file[54 + i * 4 + 2] = static_cast<char>(255 - i); // red
  }
  return file + runs;
}

TEST(BmpReader, RunLengthFourBitCodes) {
  // Bottom-up rows: the first row in the file is the bottom one.
  const std::string runs = std::string(
      "\x05\x12"           // 1 2 1 2 1
      "\x00\x00"           // end of line
      "\x00\x03\x34\x50"   // absolute: 3 4 5, padded to a 16-bit boundary
      "\x00\x02\x01\x00"   // delta: one right, same row
      "\x01\x70"           // a run of one pixel: 7
      "\x00\x01", 16);     // end of bitmap
  TDIBitmap bitmap;
  ASSERT_TRUE(ReadBmp(Rle4File(runs, 5, 3), bitmap));
  ASSERT_EQ(bitmap.BitsPerPixel(), 8);
  const std::uint8_t expected[3][5] = {{0, 0, 0, 0, 0}, {3, 4, 5, 0, 7}, {1, 2, 1, 2, 1}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(bitmap.Row(y)[x], expected[y][x]) << x << "," << y;
  }
  EXPECT_EQ(bitmap.Palette()[3], (TPaletteEntry{252, 3, 48}));
}

TEST(BmpReader, RefusesWhatTheFileDoesNotHold) {
  const std::string good = RasterFixture("bmp/rgb24.bmp");
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"cut before the information header", [](std::string& f) { f.resize(20); }},
      {"rows cut short", [](std::string& f) { f.resize(f.size() - 10); }},
      {"pixel offset beyond the file", [](std::string& f) { Put32(f, 10, 1u << 30); }},
      {"unknown header size", [](std::string& f) { Put32(f, 14, 20); }},
      {"bit count 7", [](std::string& f) { f[28] = 7; }},
      {"zero width", [](std::string& f) { Put32(f, 18, 0); }},
      {"width beyond the limit", [](std::string& f) { Put32(f, 18, kMaxBitmapSide + 1); }},
      {"pixel count beyond the limit", [](std::string& f) { Put32(f, 18, 30000); Put32(f, 22, 30000); }},
      {"huge width with few bytes", [](std::string& f) { Put32(f, 18, 20000); }},
      {"most negative height", [](std::string& f) { Put32(f, 22, 0x80000000u); }},
      {"unknown compression", [](std::string& f) { Put32(f, 30, 4); }},
      {"run-length code on 24 bits", [](std::string& f) { Put32(f, 30, 1); }},
  };
  for (const Case& c : cases) {
    std::string file = good;
    c.change(file);
    TDIBitmap bitmap;
    EXPECT_FALSE(ReadBmp(file, bitmap)) << c.what;
  }
  std::string palette = RasterFixture("bmp/pal8.bmp");
  palette.resize(14 + 40 + 100);  // the palette is cut
  TDIBitmap bitmap;
  EXPECT_FALSE(ReadBmp(palette, bitmap));
  std::string corePalette = RasterFixture("bmp/core_pal8.bmp");
  corePalette.resize(14 + 12 + 255 * 3);  // the last 3-byte entry is cut
  EXPECT_FALSE(ReadBmp(corePalette, bitmap));
  std::string coreHeader = RasterFixture("bmp/core_rgb24.bmp");
  coreHeader.resize(14 + 10);  // the core header itself is cut
  EXPECT_FALSE(ReadBmp(coreHeader, bitmap));
}

}  // namespace
}  // namespace pdf
