/*
 * Tests ScanJpegHeader, which walks a JPEG stream's marker segments and fills TJpegHeaderInfo from
 * the first frame header it accepts. Inputs are real fixtures, fixtures with their frame code
 * swapped, and hand-built segments. The hand-built ones cover fill bytes, stand-alone markers,
 * oversized and wrapped lengths, and cut streams. Whenever no frame is read, the expected result
 * is width 0, height 0 and 3 components, whatever the info held before.
 */
#include "pdf/images/codecs/jpeg_header.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pdf/images/jpeg_fixtures.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using imagetests::InsertAfterSoi;
using imagetests::ReplaceFrameCode;
using imagetests::Segment;

// The seeds 99 and 7 match no expected value, and every case without a frame expects 0, 0 and 3.
// So any case that fails shows the scan resetting all three fields before it reads.
TJpegHeaderInfo Scan(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TJpegHeaderInfo info;
  info.Width = 99;  // the scan must reset what it is given
  info.Components = 7;
  ScanJpegHeader(stream, info);
  return info;
}

// A minimal frame header segment: precision, height, width, components.
std::string FrameHeader(unsigned char code, int height, int width, int components) {
  // The body is precision 8, big-endian height and width, the component count, then three bytes
  // per component: id counting from 1, sampling 0x11, table 0.
  std::string body = {'\x08', static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                      static_cast<char>(width >> 8), static_cast<char>(width & 0xFF),
                      static_cast<char>(components)};
  for (int i = 0; i < components; ++i) body += std::string{static_cast<char>(i + 1), '\x11', '\x00'};
  return Segment(code, body);
}

// Streams without this leading marker give no sizes, even when a frame follows.
const std::string kSoi("\xFF\xD8", 2);

struct ScanCase {
  const char* what;
  std::string bytes;
  int width, height, components;
};

// Frame codes C0 to C3 (baseline, extended sequential, progressive, lossless) are all read as
// frames.
TEST(ScanJpegHeader, ReadsFramesOfEncodedPictures) {
  const ScanCase cases[] = {
      {"baseline RGB", Fixture("rgb_64x48.jpg"), 64, 48, 3},
      {"greyscale", Fixture("grey_32x24.jpg"), 32, 24, 1},
      {"CMYK", Fixture("cmyk_16x16.jpg"), 16, 16, 4},
      {"progressive", Fixture("progressive_40x30.jpg"), 40, 30, 3},
      {"extended sequential (SOF1)", ReplaceFrameCode(Fixture("rgb_64x48.jpg"), 0xC1), 64, 48, 3},
      {"lossless (SOF3)", ReplaceFrameCode(Fixture("rgb_64x48.jpg"), 0xC3), 64, 48, 3},
  };
  for (const auto& c : cases) {
    const auto info = Scan(c.bytes);
    EXPECT_EQ(info.Width, c.width) << c.what;
    EXPECT_EQ(info.Height, c.height) << c.what;
    EXPECT_EQ(info.Components, c.components) << c.what;
  }
}

TEST(ScanJpegHeader, WalksOverSegmentsFillAndStandAloneMarkers) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  // The Exif body is all FF and the ICC body all D8, so any scan that looked for markers inside
  // segment data, instead of skipping by length, would go astray.
  const std::string bigExif = Segment(0xE1, "Exif" + std::string(60000, '\xFF'));
  const std::string bigIcc = Segment(0xE2, "ICC_PROFILE" + std::string(30000, '\xD8'));
  // D0, D7 and 01 are markers without a length, with an FF fill byte inside that run. SOF9 and
  // SOF5 are not taken as frames. A missing start of image, a non-FF byte after it or after a
  // segment, and a length past the end all stop the scan with no sizes.
  const ScanCase cases[] = {
      {"large Exif and ICC segments", InsertAfterSoi(rgb, bigExif + bigIcc), 64, 48, 3},
      {"fill bytes before a marker code", InsertAfterSoi(rgb, std::string(5, '\xFF')), 64, 48, 3},
      {"RST and TEM markers before the frame",
       InsertAfterSoi(rgb, std::string("\xFF\xD0\xFF\xFF\xD7\xFF\x01", 7)), 64, 48, 3},
      {"two-component frame", kSoi + FrameHeader(0xC0, 7, 9, 2), 9, 7, 2},
      {"first frame header decides", kSoi + FrameHeader(0xC2, 5, 6, 1) + FrameHeader(0xC0, 50, 60, 3), 6, 5, 1},
      {"largest sizes", kSoi + FrameHeader(0xC0, 65535, 65535, 3), 65535, 65535, 3},
      {"height 0 in the frame", kSoi + FrameHeader(0xC0, 0, 10, 3), 10, 0, 3},
      {"arithmetic-coded frame only (SOF9)", ReplaceFrameCode(rgb, 0xC9), 0, 0, 3},
      {"differential frame only (SOF5)", ReplaceFrameCode(rgb, 0xC5), 0, 0, 3},
      {"no start of image", rgb.substr(2), 0, 0, 3},
      {"start of image not followed by FF", std::string("\xFF\xD8\x00\xFF\xC0", 5), 0, 0, 3},
      {"ends right after FF", std::string("\xFF\xD8\xFF", 3), 0, 0, 3},
      {"ends right after fill", std::string("\xFF\xD8\xFF\xFF\xFF", 5), 0, 0, 3},
      {"segment not followed by a marker", kSoi + Segment(0xE0, "JFIF") + "x" + FrameHeader(0xC0, 1, 1, 3), 0,
       0, 3},
      {"segment length past the end", kSoi + std::string("\xFF\xE0\xFF\xF0JFIF", 8), 0, 0, 3},
      {"frame header cut after the height", kSoi + FrameHeader(0xC0, 3, 4, 3).substr(0, 7), 0, 3, 3},
      {"empty stream", "", 0, 0, 3},
  };
  for (const auto& c : cases) {
    const auto info = Scan(c.bytes);
    EXPECT_EQ(info.Width, c.width) << c.what;
    EXPECT_EQ(info.Height, c.height) << c.what;
    EXPECT_EQ(info.Components, c.components) << c.what;
  }
}

TEST(ScanJpegHeader, SegmentLengthBelowTwoWrapsIn16Bits) {
  // A length of 1 skips 65535 bytes: the frame header placed right after
  // that skip (plus the marker byte) is found, one placed right after the
  // length is not.
  const std::string frame = FrameHeader(0xC0, 12, 34, 3);
  // The length 1, minus the 2 length bytes it counts, is -1, which as a 16-bit count is 65535, the
  // number of x bytes here.
  const std::string wrapped = kSoi + std::string("\xFF\xE0\x00\x01", 4) + std::string(65535, 'x') + frame;
  EXPECT_EQ(Scan(wrapped).Width, 34);
  const std::string notSkipped = kSoi + std::string("\xFF\xE0\x00\x01", 4) + frame;
  EXPECT_EQ(Scan(notSkipped).Width, 0);
}

}  // namespace
}  // namespace pdf
