// The TIFF reader's page records, and the plain colour rows it makes of
// strips whose samples PDF cannot take as they stand.

#include "pdf/images/codecs/tiff_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/base/filters.h"
#include "tests/pdf/images/bitmap_fixtures.h"

namespace pdf {
namespace {

std::string Tiff(const std::string& name) { return rastertests::RasterFixture("tiff/" + name + ".tif"); }

TEST(TiffReader, PageRecords) {
  struct Case {
    const char* name;
    std::int32_t compression;
    std::int32_t photometric;
    std::uint32_t bits, samples, rowsPerStrip, strips, predictor, fillOrder;
    bool tiled, fillBits;
  };
  const Case cases[] = {
      {"g4", kTiffCcittG4, 0, 1, 1, 30, 1, 1, 1, false, false},
      {"g4_lsb", kTiffCcittG4, 0, 1, 1, 30, 1, 1, 2, false, false},
      {"g3", kTiffCcittG3, 0, 1, 1, 30, 1, 1, 1, false, false},
      {"g3_2d", kTiffCcittG3TwoD, 0, 1, 1, 30, 1, 1, 1, false, false},
      {"g3_fill", kTiffCcittG3, 0, 1, 1, 30, 1, 1, 1, false, true},
      {"lzw_predictor", kTiffLzw, 2, 8, 3, 30, 1, 2, 1, false, false},
      {"lzw_strips", kTiffLzw, 2, 8, 3, 4, 8, 2, 1, false, false},
      {"deflate_tiles", kTiffDeflate, 2, 8, 3, 30, 6, 2, 1, true, false},
      {"packbits_strips", kTiffPackBits, 2, 8, 3, 5, 6, 1, 1, false, false},
      {"cmyk", kTiffUncompressed, 5, 8, 4, 30, 1, 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(Tiff(c.name));
    TPDFTIFF tiff;
    tiff.LoadTiff(stream, -1);
    ASSERT_TRUE(tiff.Valid());
    ASSERT_EQ(tiff.PageCount(), 1u);
    const TTIFFPage& page = tiff.GetPage(0);
    EXPECT_EQ(page.ImageWidth, 40u);
    EXPECT_EQ(page.ImageLength, 30u);
    EXPECT_EQ(page.CompressionKind, c.compression);
    EXPECT_EQ(page.Photometric, c.photometric);
    EXPECT_EQ(page.BitsPerSample, c.bits);
    EXPECT_EQ(page.SamplesPerPixel, c.samples);
    if (!c.tiled) {
      EXPECT_EQ(page.RowsPerStrip, c.rowsPerStrip);
    }
    EXPECT_EQ(page.StripData.size(), c.strips);
    EXPECT_EQ(page.Predictor, c.predictor);
    EXPECT_EQ(page.FillOrder, c.fillOrder);
    EXPECT_EQ(page.Tiled, c.tiled);
    EXPECT_EQ(page.FillBits, c.fillBits);
  }
}

TEST(TiffReader, ByteOrderOfThePage) {
  for (const char* name : {"g4", "lzw_rgb"}) {
    TMemoryStream stream(Tiff(name));
    TPDFTIFF tiff;
    tiff.LoadTiff(stream, 0);
    ASSERT_EQ(tiff.PageCount(), 1u);
    EXPECT_EQ(tiff.GetPage(0).LittleEndian, Tiff(name)[0] == 'I') << name;
  }
}

// A page of `width` pixels with the given layout; the strip data is set by
// each case.
TTIFFPage Page(std::int32_t compression, std::int32_t photometric, std::uint32_t bits, std::uint32_t samples,
               bool littleEndian, std::uint32_t predictor = 1) {
  TTIFFPage page;
  page.CompressionKind = compression;
  page.Photometric = photometric;
  page.BitsPerSample = bits;
  page.SamplesPerPixel = samples;
  page.LittleEndian = littleEndian;
  page.Predictor = predictor;
  return page;
}

TEST(TiffReader, WhichSamplesNeedConverting) {
  EXPECT_FALSE(TiffSamplesNeedConversion(Page(kTiffLzw, 2, 8, 3, true, 2)));
  EXPECT_FALSE(TiffSamplesNeedConversion(Page(kTiffUncompressed, 2, 16, 3, false)));
  EXPECT_FALSE(TiffSamplesNeedConversion(Page(kTiffUncompressed, 5, 8, 4, true)));
  EXPECT_TRUE(TiffSamplesNeedConversion(Page(kTiffUncompressed, 2, 16, 3, true)));
  EXPECT_TRUE(TiffSamplesNeedConversion(Page(kTiffDeflate, 1, 16, 1, false, 2)));
  EXPECT_TRUE(TiffSamplesNeedConversion(Page(kTiffUncompressed, 2, 8, 4, false)));
  EXPECT_TRUE(TiffSamplesNeedConversion(Page(kTiffPackBits, 1, 8, 2, false)));
  EXPECT_EQ(TiffColourSamples(Page(kTiffLzw, 3, 8, 1, false)), 1u);
  EXPECT_EQ(TiffColourSamples(Page(kTiffLzw, 5, 8, 4, false)), 4u);
}

TEST(TiffReader, ColourRowsOfConvertedStrips) {
  // Two pixels of RGB with alpha, 16 bits, low byte first: (0x0102,
  // 0x0304, 0x0506, alpha 0xFFFF) and (0x1112, 0x1314, 0x1516, alpha 0).
  const std::string rgba16le("\x02\x01\x04\x03\x06\x05\xFF\xFF\x12\x11\x14\x13\x16\x15\x00\x00", 16);
  const std::string rgb16be("\x01\x02\x03\x04\x05\x06\x11\x12\x13\x14\x15\x16", 12);
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffUncompressed, 2, 16, 4, true), rgba16le, 2, 1), rgb16be);
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffDeflate, 2, 16, 4, true), FlateEncode(rgba16le), 2, 1), rgb16be);
  // The same with the horizontal predictor: the second pixel stored as its
  // difference to the first, sample by sample in 16 bits.
  const std::string predicted("\x02\x01\x04\x03\x06\x05\xFF\xFF\x10\x10\x10\x10\x10\x10\x01\x00", 16);
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffDeflate, 2, 16, 4, true, 2), FlateEncode(predicted), 2, 1), rgb16be);
  // Grey with alpha, 8 bits, PackBits: a literal run of four bytes.
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffPackBits, 1, 8, 2, false), std::string("\x03\x10\xFF\x20\x00", 5), 2, 1),
            "\x10\x20");
  // Data short of the rows, other layouts and compressions give nothing.
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffUncompressed, 2, 16, 4, true), rgba16le, 2, 2), "");
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffUncompressed, 1, 4, 2, false), "\x12\x34", 2, 1), "");
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffCcittG4, 2, 8, 4, false), std::string(8, '\0'), 2, 1), "");
  EXPECT_EQ(TiffPieceColourRows(Page(kTiffDeflate, 2, 16, 4, true, 3), FlateEncode(rgba16le), 2, 1), "");
}

}  // namespace
}  // namespace pdf
