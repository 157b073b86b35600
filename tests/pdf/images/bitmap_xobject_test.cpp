// The bitmap encoder through the BMP and GIF routes and directly: the
// samples, colour spaces, decode arrays, filters and the order of the
// XObject's entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/tiff_page.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/bitmap_fixtures.h"

namespace pdf {
namespace {

using rastertests::RasterFixture;

// A fixed resource name lets the /Name entry be compared as exact text.
constexpr const char* kName = "VexloIm0000cafe";

// Runs TPDFImage against a bare TPDFStructure rather than a document. The OnMakeIndirect hook
// records each object the image publishes and hands out numbers 1, 2, 3 in order, so
// published.back() is the latest published object.
class BitmapXObject : public testing::Test {
 protected:
  void SetUp() override {
    factory.OnMakeIndirect = [this](TPDFObject& object) {
      published.push_back(&object);
      return TPDFIndirectNumber{static_cast<std::int32_t>(published.size()), 0};
    };
  }
  // Sets the same two fields that the add-image tests see AddImageFromStream set: mode goes to
  // FCompressSamples, and only option 2 sets FJpegRecompress. LoadImage then reads the bytes with
  // that option.
  bool Import(TPDFImage& image, const std::string& bytes, std::int32_t option, std::int32_t mode = 0) {
    image.FCompressSamples = mode;
    image.FJpegRecompress = option == 2;
    TMemoryStream stream(bytes);
    return image.LoadImage(stream, option);
  }
  // Trailing spaces are cut so the text ends exactly at >>. Both the whole-dictionary comparison
  // and the find patterns ending in >> rely on this.
  std::string DictText(const TPDFImage& image) const {
    std::string text;
    image.XObjectDict()->AppendPdfText(text);
    // One entry a line as written; compared on one line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Reads the raw bytes of the last recorded object, which is the stream of the image imported
  // most recently. Call it before importing another image.
  std::string Data(const TPDFImage&) const {
    return static_cast<const TPDFStream*>(published.back())->GetRawData();
  }
  TPDFStructure factory;
  std::vector<TPDFObject*> published;
};

// For an uncompressed 24-bit BMP, /Length equals the decoded RGB size, 13 x 7 x 3 = 273 bytes. The
// entries come in the fixed order Length, Type, Subtype, Width, Height, Name, ColorSpace,
// BitsPerComponent.
TEST_F(BitmapXObject, TrueColourBitmapUnderBothModes) {
  const std::string bmp = RasterFixture("bmp/rgb24.bmp"), rgb = RasterFixture("bmp/rgb24.rgb");
  TPDFImage stored(factory, kName, nullptr);
  ASSERT_TRUE(Import(stored, bmp, 0, 0));
  EXPECT_EQ(DictText(stored), "<< /Length " + std::to_string(rgb.size()) + " /Type /XObject /Subtype /Image /Width 13 "
                              "/Height 7 /Name /" + kName + " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
  EXPECT_EQ(Data(stored), rgb);
  EXPECT_EQ(stored.Kind(), ikBitmap);
  EXPECT_EQ(stored.PixelWidth(), 13);
  EXPECT_EQ(stored.PixelHeight(), 7);

  TPDFImage compressed(factory, kName, nullptr);
  // Mode 1 adds /Filter /FlateDecode as the last entry, and the data inflates back to the same
  // samples.
  ASSERT_TRUE(Import(compressed, bmp, 0, 1));
  EXPECT_NE(DictText(compressed).find("/BitsPerComponent 8 /Filter /FlateDecode >>"), std::string::npos)
      << DictText(compressed);
  EXPECT_EQ(FlateDecodeData(Data(compressed)), rgb);

  // The drawn route compresses whatever the mode.
  TPDFImage drawn(factory, kName, nullptr);
  ASSERT_TRUE(Import(drawn, bmp, -1, 0));
  EXPECT_EQ(FlateDecodeData(Data(drawn)), rgb);
  // FCompressSamples stays 0 after the drawn route, even though its data is deflated.
  EXPECT_EQ(drawn.FCompressSamples, 0);
}

// Option 2 turns a bitmap into JPEG, shown by /DCTDecode and data starting FF D8. A 100 x 100
// bitmap is recompressed but 64 x 100 is not, so a width of 64 keeps it lossless. Options 0 and 1
// never recompress.
TEST_F(BitmapXObject, JpegRecompressionAboveSixtyFourPixels) {
  struct Case {
    const char* fixture;
    std::int32_t option;
    bool jpeg;
  };
  const Case cases[] = {
      {"bmp/rgb24_100x100.bmp", 2, true},
      {"bmp/rgb24_100x100.bmp", 0, false},
      {"bmp/rgb24_100x100.bmp", 1, false},
      {"bmp/rgb24_64x100.bmp", 2, false},
      {"gif/plasma_100x100.gif", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " option " + std::to_string(c.option));
    TPDFImage image(factory, kName, nullptr);
    ASSERT_TRUE(Import(image, RasterFixture(c.fixture), c.option));
    const std::string dict = DictText(image);
    EXPECT_EQ(dict.find("/Filter /DCTDecode") != std::string::npos, c.jpeg) << dict;
    // rfind at position 0 only tests whether the data begins with the two bytes.
    EXPECT_EQ(Data(image).rfind("\xFF\xD8", 0) == 0, c.jpeg);
  }
}

TEST_F(BitmapXObject, PaletteBitmaps) {
  std::string greyRamp = RasterFixture("bmp/pal8.bmp");
  // The palette starts at byte 54 (a 14-byte file header plus a 40-byte info header), with 4 bytes
  // per entry in blue, green, red order. Setting all three colours to i makes entry i grey level
  // i.
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) greyRamp[54 + i * 4 + c] = static_cast<char>(i);
  }
  std::string nearRamp = greyRamp;
  nearRamp[54 + 200 * 4] = 7;  // one blue entry off the ramp
  std::string monoSwapped = RasterFixture("bmp/mono1.bmp");
  // Swaps the two 4-byte entries of the 1-bit palette while leaving the rows untouched. Entry 0
  // becomes black, which flips the expected /Decode array.
  std::swap_ranges(monoSwapped.begin() + 54, monoSwapped.begin() + 58, monoSwapped.begin() + 58);

  struct Case {
    const char* what;
    std::string bmp;
    const char* colourSpace;
    const char* tail;  // the entries after /ColorSpace
  };
  const Case cases[] = {
      {"8 bits, grey ramp", greyRamp, "/DeviceGray", " /BitsPerComponent 8 >>"},
      {"8 bits, one entry off the ramp", nearRamp, "/DeviceRGB", " /BitsPerComponent 8 >>"},
      {"8 bits, colour palette", RasterFixture("bmp/pal8.bmp"), "/DeviceRGB", " /BitsPerComponent 8 >>"},
      {"4 bits", RasterFixture("bmp/pal4.bmp"), "/DeviceRGB", " /BitsPerComponent 8 >>"},
      {"1 bit, entry 0 white", RasterFixture("bmp/mono1.bmp"), "/DeviceGray", " /BitsPerComponent 1 /Decode [ 1 0 ] >>"},
      {"1 bit, entry 0 black", monoSwapped, "/DeviceGray", " /BitsPerComponent 1 /Decode [ 0 1 ] >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPDFImage image(factory, kName, nullptr);
    ASSERT_TRUE(Import(image, c.bmp, 0));
    const std::string dict = DictText(image);
    EXPECT_NE(dict.find(std::string("/ColorSpace ") + c.colourSpace + c.tail), std::string::npos) << dict;
  }

  // Grey samples are the indices; 1-bit rows are the file's bits.
  TPDFImage grey(factory, kName, nullptr);
  ASSERT_TRUE(Import(grey, greyRamp, 0));
  const std::string greyData = Data(grey);
  // 8-bit grey samples take one byte per pixel with no row padding: 13 x 7 = 91 bytes.
  ASSERT_EQ(greyData.size(), 13u * 7u);
  const std::string pal8Rgb = RasterFixture("bmp/pal8.rgb");
  TPDFImage colour(factory, kName, nullptr);
  ASSERT_TRUE(Import(colour, RasterFixture("bmp/pal8.bmp"), 0));
  EXPECT_EQ(Data(colour), pal8Rgb);

  TPDFImage mono(factory, kName, nullptr);
  ASSERT_TRUE(Import(mono, RasterFixture("bmp/mono1.bmp"), 0));
  const std::string monoData = Data(mono), monoRgb = RasterFixture("bmp/mono1.rgb");
  // 1-bit rows are padded to whole bytes. 13 pixels need 2 bytes, so 7 rows hold 14 bytes.
  ASSERT_EQ(monoData.size(), 2u * 7u);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      // Pixel x is bit 7 - x % 8 of byte x / 8, most significant bit first; for example, x = 9 is
      // bit 6 of the row's second byte.
      const bool bit = (static_cast<std::uint8_t>(monoData[y * 2 + x / 8]) >> (7 - x % 8)) & 1;
      // Entry 1 of the fixture's palette is black; the decode array makes 1 black.
      EXPECT_EQ(bit, monoRgb[(y * 13 + x) * 3] == 0) << x << "," << y;
    }
  }
}

// GIF samples are deflated even under mode 0 while FCompressSamples stays 0. The data is the
// composed animation, checked against its reference picture.
TEST_F(BitmapXObject, GifIsAlwaysCompressed) {
  TPDFImage image(factory, kName, nullptr);
  ASSERT_TRUE(Import(image, RasterFixture("gif/anim.gif"), 0, 0));
  EXPECT_EQ(image.Kind(), ikBitmap);
  EXPECT_EQ(FlateDecodeData(Data(image)), RasterFixture("gif/anim.rgb"));
  EXPECT_NE(DictText(image).find("/Name /" + std::string(kName)), std::string::npos);
  EXPECT_EQ(image.FCompressSamples, 0);
}

// Each bad input must fail before anything reaches OnMakeIndirect, so published stays empty across
// all three inputs.
TEST_F(BitmapXObject, FailedImportsPublishNothing) {
  std::string cutBmp = RasterFixture("bmp/rgb24.bmp");
  cutBmp.resize(100);
  std::string badGif = RasterFixture("gif/plain.gif");
  badGif[4] = '8';  // not caught by detection: GIF88a is no GIF at all
  // Keeps the 13-byte header and a 64-entry global colour table, then adds the ';' trailer, so the
  // file holds no image block.
  std::string noBlocks = RasterFixture("gif/plain.gif").substr(0, 13 + 64 * 3) + ";";
  for (const std::string& bytes : {cutBmp, badGif, noBlocks}) {
    TPDFImage image(factory, kName, nullptr);
    EXPECT_FALSE(Import(image, bytes, 0));
    EXPECT_TRUE(published.empty());
  }
}

// The encoder's own cases for TIFF pages: CMYK byte order, 32-bit RGB, the
// black-is-zero decode array, row reversal.
TEST_F(BitmapXObject, DirectCasesWithAPageRecord) {
  // Two 32-bit pixels hold bytes 1 to 8. Photometric 5 is TIFF's separated (CMYK) value, and each
  // 4-byte pixel is written in reverse byte order: 1 2 3 4 becomes 4 3 2 1.
  TDIBitmap cmyk;
  ASSERT_TRUE(cmyk.Reset(2, 1, 32));
  for (int i = 0; i < 8; ++i) cmyk.Row(0)[i] = static_cast<std::uint8_t>(i + 1);
  TTIFFPage separated;
  separated.Photometric = 5;
  TPDFImage image(factory, kName, nullptr);
  ASSERT_TRUE(image.AddBitmapXObject(cmyk, &separated, false, false));
  EXPECT_EQ(Data(image), std::string("\4\3\2\1\10\7\6\5", 8));
  EXPECT_NE(DictText(image).find("/ColorSpace /DeviceCMYK /BitsPerComponent 8 >>"), std::string::npos);
  EXPECT_EQ(image.Kind(), ikTIFF);

  // Photometric 2 with 32 bits keeps three bytes per pixel, reversed, and drops the fourth. With
  // the last argument true, the rows come out reversed: row 1 (20 21 22 23) gives 22 21 20, then
  // row 0 gives 12 11 10.
  TDIBitmap rgba;
  ASSERT_TRUE(rgba.Reset(1, 2, 32));
  for (int i = 0; i < 4; ++i) {
    rgba.Row(0)[i] = static_cast<std::uint8_t>(10 + i);
    rgba.Row(1)[i] = static_cast<std::uint8_t>(20 + i);
  }
  TTIFFPage rgbPage;
  rgbPage.Photometric = 2;
  TPDFImage rgbImage(factory, kName, nullptr);
  ASSERT_TRUE(rgbImage.AddBitmapXObject(rgba, &rgbPage, false, true));
  EXPECT_EQ(Data(rgbImage), std::string("\26\25\24\14\13\12", 6)) << "reversed rows, red first";

  // The bitmap's entry 0 is white. BlackIsZero chooses the decode array: [0 1] when set and [1 0]
  // when not.
  TDIBitmap bits;
  ASSERT_TRUE(bits.Reset(3, 1, 1));
  bits.Palette() = {{255, 255, 255}, {0, 0, 0}};
  for (const bool blackIsZero : {true, false}) {
    TTIFFPage page;
    page.BlackIsZero = blackIsZero;
    TPDFImage bitImage(factory, kName, nullptr);
    ASSERT_TRUE(bitImage.AddBitmapXObject(bits, &page, false, false));
    EXPECT_NE(DictText(bitImage).find(blackIsZero ? "/Decode [ 0 1 ]" : "/Decode [ 1 0 ]"), std::string::npos);
  }

  // With no page record and the third argument true, the two 8-bit values come out unchanged as
  // bytes 9 and 0xC8 (200).
  TDIBitmap hinted;
  ASSERT_TRUE(hinted.Reset(2, 1, 8));
  hinted.Row(0)[0] = 9;
  hinted.Row(0)[1] = 200;
  TPDFImage hintImage(factory, kName, nullptr);
  ASSERT_TRUE(hintImage.AddBitmapXObject(hinted, nullptr, true, false));
  EXPECT_EQ(Data(hintImage), std::string("\x09\xC8", 2));
}

}  // namespace
}  // namespace pdf
