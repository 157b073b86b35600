// Cross-checks the LZW decoder and the TIFF predictor against data written
// by libtiff: TIFF's LZW is the PDF LZWDecode format with EarlyChange 1, and
// TIFF's horizontal differencing is PDF's predictor 2.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "pdf/base/filters.h"

namespace pdf {
namespace {

struct Picture {
  int width;
  int height;
  int samples;
  int bits;
};

// Writes a one-strip, big-endian, LZW-compressed TIFF of `pixels` into a
// temporary file and returns the strip's stored bytes.
std::string LibtiffLzwStrip(const Picture& p, const std::string& pixels, int predictor) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "<no temporary file>";
  const int fd = fileno(file);
  TIFF* out = TIFFFdOpen(dup(fd), "strip.tif", "wb");
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, p.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(out, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, p.height);
  TIFFWriteEncodedStrip(out, 0, const_cast<char*>(pixels.data()), static_cast<tmsize_t>(pixels.size()));
  TIFFClose(out);

  lseek(fd, 0, SEEK_SET);
  TIFF* in = TIFFFdOpen(dup(fd), "strip.tif", "r");
  std::string raw;
  if (in != nullptr) {
    toff_t* sizes = nullptr;
    TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    raw.resize(sizes[0]);
    raw.resize(static_cast<std::size_t>(TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size()))));
    TIFFClose(in);
  }
  std::fclose(file);
  return raw;
}

std::string Pixels(const Picture& p, unsigned seed) {
  const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * p.samples * p.bits + 7) / 8;
  std::string out(rowBytes * p.height, '\0');
  // A smooth ramp with some noise: predictors matter, LZW has patterns.
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i / 3 + (random() % 4)) & 0xFF);
  return out;
}

// Position of the first differing byte, or -1 when the strings are equal
// (keeps failure messages short for picture-sized data).
long FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

TEST(LibtiffCrossCheck, LzwStripsDecodeWithEarlyChange) {
  const Picture pictures[] = {{64, 64, 1, 8}, {300, 200, 3, 8}, {1000, 50, 1, 8}};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
    const std::string pixels = Pixels(p, 5);
    const std::string strip = LibtiffLzwStrip(p, pixels, PREDICTOR_NONE);
    ASSERT_FALSE(strip.empty());
    EXPECT_EQ(FirstDifference(pixels, LZWDecodeData(strip, 1)), -1);
  }
}

TEST(LibtiffCrossCheck, HorizontalDifferencingIsPredictorTwo) {
  const Picture pictures[] = {{50, 40, 3, 8}, {33, 20, 1, 8}, {40, 10, 3, 16}, {17, 9, 1, 16}};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(std::to_string(p.samples) + " samples of " + std::to_string(p.bits) + " bits");
    const std::string pixels = Pixels(p, 9);
    const std::string strip = LibtiffLzwStrip(p, pixels, PREDICTOR_HORIZONTAL);
    ASSERT_FALSE(strip.empty());
    const std::string differences = LZWDecodeData(strip, 1);
    ASSERT_EQ(pixels.size(), differences.size());
    DecodeParams params;
    params.Predictor = 2;
    params.Colors = p.samples;
    params.BitsPerComponent = p.bits;
    params.Columns = p.width;
    // libtiff takes 16-bit samples in the machine's order and stores them
    // big-endian, as the file was opened: the decoded rows are big-endian.
    std::string expected = pixels;
    if (p.bits == 16) {
      for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
        const std::uint16_t sample = static_cast<std::uint16_t>(static_cast<unsigned char>(pixels[i]) |
                                                                (static_cast<unsigned char>(pixels[i + 1]) << 8));
        expected[i] = static_cast<char>(sample >> 8);
        expected[i + 1] = static_cast<char>(sample & 0xFF);
      }
    }
    EXPECT_EQ(FirstDifference(expected, UndoPredictor(differences, params)), -1);
  }
}

}  // namespace
}  // namespace pdf
