// The TIFF routes of image import: the entries of passed-through strips,
// forms over several strips or tiles, PackBits, converted samples, decoded
// pages, page selection and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/tiff_reader.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/bitmap_fixtures.h"

namespace pdf {
namespace {

using rastertests::RasterFixture;

// Returns the bytes of the fixture under tiff/, named without its .tif ending.
std::string Tiff(const std::string& name) { return RasterFixture("tiff/" + name + ".tif"); }

// Each Import builds a fresh TPDFImage on the one shared factory. The factory's callback appends
// every object made indirect to `published`, so Last() is the object published most recently, and
// a test that clears the list first sees only what one import published.
class TiffImport : public testing::Test {
 protected:
  void SetUp() override {
    // Numbers come from the list's size, so objects get 1, 2, 3 in the order they are published,
    // and after a clear the numbering starts again at 1.
    factory.OnMakeIndirect = [this](TPDFObject& object) {
      published.push_back(&object);
      return TPDFIndirectNumber{static_cast<std::int32_t>(published.size()), 0};
    };
  }
  // Replaces any earlier image and returns LoadImage's result. `mode` is stored in
  // FCompressSamples before loading, and `published` is not cleared here, so objects from earlier
  // imports stay in the list.
  bool Import(const std::string& bytes, std::int32_t option, std::int32_t mode = 0) {
    image = std::make_unique<TPDFImage>(factory, "VexloIm0000d00d", nullptr);
    image->FCompressSamples = mode;
    TMemoryStream stream(bytes);
    return image->LoadImage(stream, option);
  }
  // Newlines become spaces and trailing spaces are dropped, so a dictionary can be compared with
  // one single-line string.
  static std::string Text(const TPDFObject& object) {
    std::string text;
    object.AppendPdfText(text);
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string DictText() const { return Text(*image->XObjectDict()); }
  // Requires at least one published object, and the last one must be a stream; otherwise the cast
  // is invalid.
  const TPDFStream& Last() const { return *static_cast<const TPDFStream*>(published.back()); }

  TPDFStructure factory;
  std::vector<TPDFObject*> published;
  std::unique_ptr<TPDFImage> image;
};

// The expected /Length and the raw data both come from TPDFTIFF parsing the same fixture
// independently, so the test shows the strip is copied byte for byte rather than re-encoded.
TEST_F(TiffImport, GroupFourStripPassesThrough) {
  ASSERT_TRUE(Import(Tiff("g4"), 0));
  TMemoryStream stream(Tiff("g4"));
  TPDFTIFF tiff;
  tiff.LoadTiff(stream, 0);
  EXPECT_EQ(DictText(), "<< /Length " + std::to_string(tiff.GetPage(0).StripData[0].size()) +
                            " /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                            "/Decode [ 1 0 ] /DecodeParms << /K -1 /Columns 40 /Rows 30 /BlackIs1 true >> "
                            "/Filter /CCITTFaxDecode >>");
  EXPECT_EQ(Last().GetRawData(), tiff.GetPage(0).StripData[0]);
  EXPECT_EQ(image->Kind(), ikTIFF);

  // Bit order 2: every byte reversed, the same picture.
  ASSERT_TRUE(Import(Tiff("g4_lsb"), 0));
  // Compared with the strip read from plain g4 above, so the reversed bytes must have been turned
  // back before publishing.
  EXPECT_EQ(Last().GetRawData(), tiff.GetPage(0).StripData[0]);
}

// Each case checks only that its fragment appears somewhere in the image dictionary; the rest of
// the dictionary may vary.
TEST_F(TiffImport, FiltersAndParameters) {
  struct Case {
    const char* name;
    const char* expected;  // a part of the dictionary
  };
  const Case cases[] = {
      {"g3", "/DecodeParms << /K 0 /Columns 40 /Rows 30 /BlackIs1 true >> /Filter /CCITTFaxDecode"},
      {"g3_2d", "/DecodeParms << /K 1 /Columns 40 /Rows 30 /BlackIs1 true >>"},
      {"g3_fill", "/BlackIs1 true /EncodedByteAlign true /EndOfLine true >>"},
      {"lzw_rgb", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /LZWDecode >>"},
      {"lzw_predictor", "/DecodeParms << /Predictor 2 /Colors 3 /Columns 40 >> /Filter /LZWDecode"},
      {"deflate_rgb", "/DecodeParms << /Predictor 2 /Colors 3 /Columns 40 >> /Filter /FlateDecode >>"},
      {"grey8", "/ColorSpace /DeviceGray /BitsPerComponent 8 >>"},
      {"cmyk", "/ColorSpace /DeviceCMYK /BitsPerComponent 8 >>"},
      {"palette_lzw", "/ColorSpace [ /Indexed /DeviceRGB 15 <"},
      {"packbits_rgb", "<< /Length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Import(Tiff(c.name), 0));
    EXPECT_NE(DictText().find(c.expected), std::string::npos) << DictText();
  }
  // Imported again to check the whole chain: the data is undone in filter order, Flate first, then
  // run-length, and must give the fixture's raw RGB bytes.
  ASSERT_TRUE(Import(Tiff("packbits_rgb"), 0));
  EXPECT_NE(DictText().find("/Type /XObject /Subtype /Image"), std::string::npos);
  EXPECT_NE(DictText().find("/Filter [ /FlateDecode /RunLengthDecode ]"), std::string::npos);
  std::string rgb = RunLengthDecodeData(FlateDecodeData(Last().GetRawData()));
  EXPECT_EQ(rgb, RasterFixture("tiff/packbits_rgb.rgb"));
}

// The matrix scales are fractions of the 40 × 30 picture. In none_strips, strips of 7 rows give
// 7/30 = 0.233333, and the top strip sits at 1 − 0.233333 = 0.766667; ceil(30/7) = 5 strips gives
// 5 images. A 16 × 16 tile gives 16/40 = 0.4 across.
TEST_F(TiffImport, SeveralStripsOrTilesMakeAForm) {
  struct Case {
    const char* name;
    std::size_t images;   // image XObjects published before the form
    bool inlineImages;
    bool compressedContent;
    const char* firstPiece;  // the first drawing operators
  };
  const Case cases[] = {
      // Uncompressed strips are never inline; 30 rows in strips of 7.
      {"none_strips", 5, false, true, "q 1 0 0 0.233333 0 0.766667 cm /VexloIm"},
      {"lzw_strips", 0, true, true,
       "q 1 0 0 0.133333 0 0.866667 cm BI /W 40 /H 4 /CS /RGB /BPC 8 /F [ /Fl /LZW ] "
       "/DP [ null << /Predictor 2 /Colors 3 /Columns 40 >> ] ID x\x01"},
      // Six 16 x 16 tiles, three across: the first at the top left.
      {"deflate_tiles", 0, true, true, "q 0.4 0 0 0.533333 0 0.466667 cm BI /W 16 /H 16 /CS /RGB /BPC 8 /F /Fl /DP"},
      {"packbits_strips", 0, true, false, "q 1 0 0 0.166667 0 0.833333 cm BI /W 40 /H 5 /CS /RGB /BPC 8 /F [ /Fl /RL ] ID "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    published.clear();
    ASSERT_TRUE(Import(Tiff(c.name), 0));
    // The form is published after all its image XObjects, so it is Last() and the count is images
    // + 1.
    ASSERT_EQ(published.size(), c.images + 1);
    const std::string dict = DictText();
    EXPECT_NE(dict.find("/Subtype /Form /BBox [ 0 0 1 1 ]"), std::string::npos) << dict;
    // Pieces drawn as separate XObjects need /Resources; inline images carry their data in the
    // content, so they need none.
    EXPECT_EQ(dict.find("/Resources") != std::string::npos, !c.inlineImages) << dict;
    EXPECT_EQ(dict.find("/Filter /FlateDecode") != std::string::npos, c.compressedContent) << dict;
    const std::string content = c.compressedContent ? FlateDecodeData(Last().GetRawData()) : Last().GetRawData();
    // rfind(x, 0) == 0 tests only that the content starts with `firstPiece`.
    EXPECT_EQ(content.rfind(c.firstPiece, 0), 0u) << content.substr(0, 120);
    EXPECT_EQ(image->PixelWidth(), 40);
    EXPECT_EQ(image->PixelHeight(), 30);
  }
}

// The third argument is the mode stored in FCompressSamples before loading.
TEST_F(TiffImport, DecodedPagesGoThroughTheBitmapEncoder) {
  // RGB with an extra sample under LZW (and a predictor): decoded, the extra
  // sample dropped.
  ASSERT_TRUE(Import(Tiff("rgba_lzw"), 0, 0));
  EXPECT_NE(DictText().find("/Name /VexloIm0000d00d /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"), std::string::npos)
      << DictText();
  EXPECT_EQ(Last().GetRawData(), RasterFixture("tiff/rgba_lzw.rgb"));
  EXPECT_EQ(image->Kind(), ikTIFF);
  // Drawn for an option below 0: always compressed, the encoder's own kind.
  ASSERT_TRUE(Import(Tiff("lzw_rgb"), -1, 0));
  EXPECT_EQ(FlateDecodeData(Last().GetRawData()), RasterFixture("tiff/lzw_rgb.rgb"));
  EXPECT_EQ(image->Kind(), ikBitmap);
}

TEST_F(TiffImport, JpegStripsBecomeWholeJpegStreams) {
  ASSERT_TRUE(Import(Tiff("jpeg_rgb"), 0));
  EXPECT_EQ(image->Kind(), ikTIFF);
  EXPECT_NE(DictText().find("/Width 40 /Height 30 /ColorSpace /DeviceRGB"), std::string::npos) << DictText();
  EXPECT_NE(DictText().find("/Filter /DCTDecode"), std::string::npos);
  const std::string& jpeg = Last().GetRawData();
  // Start of image, the shared tables (no second start marker), the Adobe
  // segment of an RGB page, then the strip's frame.
  EXPECT_EQ(jpeg.rfind("\xFF\xD8\xFF\xDB", 0), 0u);
  // Searching from offset 2 skips the opening marker, so any match would be a second
  // start-of-image marker.
  EXPECT_EQ(jpeg.find("\xFF\xD8", 2), std::string::npos);
  // The length 16 is given explicitly because the segment bytes contain NULs, which would
  // otherwise end the string early.
  const std::size_t adobe = jpeg.find(std::string("\xFF\xEE\x00\x0E" "Adobe" "\x00\x64\x80\x00\x00\x00\x00", 16));
  ASSERT_NE(adobe, std::string::npos);
  EXPECT_LT(adobe, jpeg.find("\xFF\xC0"));

  struct Case {
    const char* name;
    std::size_t published;
    const char* firstPiece;
  };
  // A vertical scale of 0.533333 is 16 of the 30 rows.
  const Case cases[] = {
      {"jpeg_strips", 3, "q 1 0 0 0.533333 0 0.466667 cm /VexloIm"},
      {"jpeg_strips8", 1, "q 1 0 0 0.166667 0 0.833333 cm BI /W 40 /H 8 /CS /RGB /BPC 8 /F /DCT ID \xFF\xD8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    published.clear();
    ASSERT_TRUE(Import(Tiff(c.name), 0));
    EXPECT_EQ(published.size(), c.published);
    // Unlike most forms above, these forms' content streams have no /Filter, so their raw data is
    // read directly.
    EXPECT_EQ(DictText().find("/Filter"), std::string::npos) << "the form's content stays uncompressed";
    EXPECT_EQ(Last().GetRawData().rfind(c.firstPiece, 0), 0u) << Last().GetRawData().substr(0, 80);
  }
}

// The expected result is success exactly when `width` is non-zero, so option 3 must succeed on the
// two-page file and only -3 must fail.
TEST_F(TiffImport, PageSelection) {
  struct Case {
    std::int32_t option;
    std::int32_t width;
  };
  // Below 0 the page is drawn by libtiff; -3 names a page the file lacks.
  const Case cases[] = {{0, 40}, {1, 40}, {2, 20}, {3, 40}, {-1, 40}, {-2, 20}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(Import(Tiff("two_pages"), c.option), c.width != 0);
    if (c.width != 0) {
      EXPECT_EQ(image->PixelWidth(), c.width);
    }
  }
}

// Each case is a whole file that LoadImage must refuse.
TEST_F(TiffImport, Refusals) {
  std::string badVersion = Tiff("lzw_rgb");
  badVersion[2] = 43;
  std::string stripBeyond = Tiff("g4");
  std::string cut = Tiff("lzw_rgb").substr(0, 200);
  // The header's first-directory offset is 8. The directory there has zero entries and its
  // next-directory offset is 8 again.
  const std::string loop = std::string("II*\0\x08\0\0\0", 8) + std::string("\0\0\x08\0\0\0", 6);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"version 43", badVersion},
      {"separate planes of three samples", Tiff("planar")},
      {"strips cut from the file", cut},
      {"a directory that points at itself with no entries", loop},
      {"only a byte-order mark", "II"},
  };
  for (const Case& c : cases) {
    published.clear();
    EXPECT_FALSE(Import(c.bytes, 0)) << c.what;
    // A refused file must leave nothing published, even when parsing fails partway through.
    EXPECT_TRUE(published.empty()) << c.what;
  }
}

}  // namespace
}  // namespace pdf
