/*
 * Tests AddImageFromStream against a fresh TPDFDocument. Each successful import appends one
 * TPDFImage to ImageList and one stream XObject to IndirectList, numbered in order. A refused
 * import must leave the object list, the structure's used slots and the image list unchanged. The
 * fourth argument becomes FCompressSamples, and only a third argument of 2 sets FJpegRecompress.
 * An optional TImageImportReport receives either a refusal text or warnings.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pdf/document/pdf_document.h"
#include "pdf/images/pdf_image.h"
#include "tests/pdf/images/bitmap_fixtures.h"
#include "tests/pdf/images/jpeg_fixtures.h"
#include "tests/pdf/images/png_fixtures.h"
#include "tests/support/metafile_writer.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using imagetests::ReplaceFrameCode;

// Every test starts from NewDocument, so counts such as objectsBefore are read from that starting
// state rather than assumed to be zero.
class AddImageTest : public ::testing::Test {
 protected:
  void SetUp() override { document.NewDocument(); }
  TPDFDocument document;
};

// Importing the same JPEG bytes twice must share nothing: two images, two distinct resource names
// and two indirect objects, both holding equal data.
TEST_F(AddImageTest, EachImportIsANewImageAndIndirectObject) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  const std::size_t objectsBefore = document.IndirectList().size();
  // Each import gets its own stream, each positioned at the start of the same bytes.
  TMemoryStream first(rgb), second(rgb);
  TPDFImage* a = AddImageFromStream(document, first, 0, 0);
  TPDFImage* b = AddImageFromStream(document, second, 0, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(document.ImageList().size(), 2u);
  EXPECT_EQ(document.ImageList()[0].get(), a);
  EXPECT_EQ(document.ImageList()[1].get(), b);
  EXPECT_TRUE(document.HoldsImage(a));
  EXPECT_EQ(a->FCompressSamples, 0);
  EXPECT_EQ(b->FCompressSamples, 1);

  // regex_match needs the whole resource name to fit the fixed prefix followed by exactly eight
  // lowercase hex digits, and the two names must differ.
  const std::regex name("VexloIm[0-9a-f]{8}");
  EXPECT_TRUE(std::regex_match(a->ResourceName(), name)) << a->ResourceName();
  EXPECT_TRUE(std::regex_match(b->ResourceName(), name)) << b->ResourceName();
  EXPECT_NE(a->ResourceName(), b->ResourceName());

  // The two XObjects are the next two indirect objects, with equal data.
  ASSERT_EQ(document.IndirectList().size(), objectsBefore + 2);
  // Indirect objects are numbered from 1, so the entry at index objectsBefore carries number
  // objectsBefore + 1. For example, with 3 objects before, A is object 4, B is object 5 and the
  // next free number is 6, which is objectsBefore + 3.
  const auto& entryA = document.IndirectList()[objectsBefore];
  const auto& entryB = document.IndirectList()[objectsBefore + 1];
  EXPECT_EQ(entryA->ObjectNumber(), static_cast<std::int32_t>(objectsBefore) + 1);
  // The payload must compare equal to its TPDFStream view, and that stream's dictionary must be
  // the image's XObject dictionary object itself.
  EXPECT_EQ(entryA->Payload(), PdfAs<TPDFStream>(entryA->Payload()));
  EXPECT_EQ(PdfAs<TPDFStream>(entryA->Payload())->Dictionary(), a->XObjectDict());
  // JPEG data is stored as read, so the raw stream bytes equal the fixture under both mode 0 and
  // mode 1.
  EXPECT_EQ(PdfAs<TPDFStream>(entryA->Payload())->GetRawData(), rgb);
  EXPECT_EQ(PdfAs<TPDFStream>(entryB->Payload())->GetRawData(), rgb);
  std::string refA;
  // The reference writes in PDF indirect syntax: object number, generation 0, then R.
  a->Reference()->AppendPdfText(refA);
  EXPECT_EQ(refA, std::to_string(entryA->ObjectNumber()) + " 0 R");
  EXPECT_EQ(document.NextObjectNumber(), static_cast<std::int32_t>(objectsBefore) + 3);
}

// Options 0, 1, 5 and -3 leave FJpegRecompress false, and only 2 sets it. In every case the stored
// bytes are the fixture unchanged, so data that is already JPEG is never re-encoded.
TEST_F(AddImageTest, OptionTwoAllowsRecompressionWithoutTouchingJpegData) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  for (const std::int32_t option : {0, 1, 2, 5, -3}) {
    TMemoryStream stream(rgb);
    TPDFImage* image = AddImageFromStream(document, stream, option, 0);
    ASSERT_NE(image, nullptr) << option;
    EXPECT_EQ(image->FJpegRecompress, option == 2) << option;
    // back() is the object this iteration added, since the first test shows each successful import
    // appends one indirect object.
    EXPECT_EQ(PdfAs<TPDFStream>(document.IndirectList().back()->Payload())->GetRawData(), rgb) << option;
  }
}

// Four inputs that must fail: the JPEG with one frame code replaced, the first four bytes of a
// little-endian TIFF with nothing after them, an empty stream, and plain text.
TEST_F(AddImageTest, FailedImportLeavesTheDocumentAsItWas) {
  const std::string cases[] = {ReplaceFrameCode(Fixture("rgb_64x48.jpg"), 0xC9), "II*\0", "", "nothing"};
  for (const auto& bytes : cases) {
    // Both counts are taken per iteration, so each failure is checked on its own. UsedSlots is
    // compared as well as the list size, so a slot taken in the structure without an entry in
    // IndirectList would also fail.
    const std::size_t objects = document.IndirectList().size();
    const std::int32_t used = document.Structure().UsedSlots();
    TMemoryStream stream(bytes);
    EXPECT_EQ(AddImageFromStream(document, stream, 0, 0), nullptr);
    EXPECT_EQ(document.IndirectList().size(), objects);
    EXPECT_EQ(document.Structure().UsedSlots(), used);
    EXPECT_TRUE(document.ImageList().empty());
  }
}

// A raster import must add nothing to either LastImportFonts or FontList.
TEST_F(AddImageTest, ImportRecordsNoFontsForRasterPictures) {
  TMemoryStream stream(Fixture("grey_32x24.jpg"));
  ASSERT_NE(AddImageFromStream(document, stream, 0, 0), nullptr);
  EXPECT_TRUE(document.LastImportFonts().empty());
  EXPECT_TRUE(document.FontList().empty());
}

// Sets the size in the first frame header of a JPEG.
std::string WithJpegSize(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  // In the SOF0 segment the marker is followed by a two-byte length and a precision byte. That
  // puts the height at offsets 5 and 6 and the width at 7 and 8, high byte first; for example,
  // 30000 = 0x7530 writes 0x75 then 0x30.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

// Pictures that claim more than they hold, or more than the limits take:
// refused with a reason that names the limit or the shortage, or, where the
// route keeps what arrived, imported with a warning. A refusal adds nothing
// to the document.
TEST_F(AddImageTest, ReportsRefusalsAndIncompletePictures) {
  const std::string jpeg = Fixture("rgb_64x48.jpg");
  const std::string png = pngtests::PngFixture("rgb8.png");
  std::string hugePng = png;
  hugePng.replace(16, 8, std::string("\x00\x00\xFF\xFF\x00\x00\xFF\xFF", 8));  // IHDR: 65535 x 65535
  const std::string bmp = rastertests::RasterFixture("bmp/rgb24.bmp");
  const std::string rle = rastertests::RasterFixture("bmp/rle8.bmp");
  const std::string gif = rastertests::RasterFixture("gif/plain.gif");
  // A metafile whose bitmap alone passes the pixel budget of a picture.
  const std::string bigDib = testsupport::WmfWriter(0, 0, 100, 100, 1440, 1)
                                 .StretchDib(0, 0, 100, 100, 0, 0, 8192, 8192,
                                             testsupport::DibInfo24(8192, 8192) + std::string(64, '\0'))
                                 .Finish();
  // refusal and warning are substrings searched for, not whole texts. A case with both set to null
  // must import with an empty Refusal and no warnings.
  struct Case {
    const char* what;
    std::string picture;
    std::int32_t option;
    const char* refusal;  // a part of the refusal; nullptr: imported
    const char* warning;  // a part of the one warning; nullptr: none
  };
  // A JPEG of 65535 x 1 is taken while 30000 x 30000 (900000000 pixels) is refused, so a side of
  // 65535 alone passes. The metafile's 8192 x 8192 bitmap has 67108864 pixels, twice the 33554432
  // in its refusal. Cut JPEG, PNG, RLE BMP and GIF files import with one warning, but a cut
  // uncompressed BMP is refused.
  const Case cases[] = {
      {"whole JPEG", jpeg, 0, nullptr, nullptr},
      {"JPEG cut before its end marker", jpeg.substr(0, jpeg.size() - 100), 0, nullptr, "end-of-image marker"},
      {"JPEG of 30000 x 30000", WithJpegSize(jpeg, 30000, 30000), 0, "30000 x 30000 pixels, beyond the import limit",
       nullptr},
      {"JPEG of 65535 x 1", WithJpegSize(jpeg, 65535, 1), 0, nullptr, nullptr},
      {"whole PNG", png, 0, nullptr, nullptr},
      {"PNG cut short", png.substr(0, png.size() - 40), 0, nullptr, "end chunk (IEND)"},
      {"PNG of 65535 x 65535", hugePng, 0, "65535 x 65535 pixels, beyond the import limit", nullptr},
      {"PNG without alpha in mode 1", png, 1, "no alpha", nullptr},
      {"whole BMP", bmp, 0, nullptr, nullptr},
      {"BMP cut short", bmp.substr(0, bmp.size() - 10), 0, "ends before the picture's last row", nullptr},
      {"RLE BMP cut short", rle.substr(0, rle.size() - 50), 0, nullptr, "run-length data ends"},
      {"whole GIF", gif, 0, nullptr, nullptr},
      {"GIF without its trailer", gif.substr(0, gif.size() - 1), 0, nullptr, "trailer"},
      {"metafile over the bitmap budget", bigDib, 0, "the metafile holds bitmaps of more than 33554432 pixels",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t objectsBefore = document.IndirectList().size();
    TMemoryStream stream(c.picture);
    TImageImportReport report;
    // Refusal is preset to stale text, so a successful case proves that the import clears it to
    // empty.
    report.Refusal = "left over";
    const TPDFImage* image = AddImageFromStream(document, stream, c.option, 0, &report);
    if (c.refusal != nullptr) {
      EXPECT_EQ(image, nullptr);
      // A refusal must also leave IndirectList exactly as long as before.
      EXPECT_NE(report.Refusal.find(c.refusal), std::string::npos) << report.Refusal;
      EXPECT_EQ(document.IndirectList().size(), objectsBefore);
    } else {
      EXPECT_NE(image, nullptr);
      EXPECT_EQ(report.Refusal, "");
    }
    if (c.warning != nullptr) {
      // On a wrong count, ASSERT ends the whole test before Warnings[0] could be read from an
      // empty vector.
      ASSERT_EQ(report.Warnings.size(), 1u);
      EXPECT_NE(report.Warnings[0].find(c.warning), std::string::npos) << report.Warnings[0];
    } else {
      // Comparing with an empty vector prints any unexpected warnings in the failure message.
      EXPECT_EQ(report.Warnings, std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace pdf
