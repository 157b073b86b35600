/*
 * Tests JPEG import through TPDFImage::LoadImage. A Harness factory hook collects each object the
 * import publishes and numbers them from 10. The checks cover the single stream XObject's raw
 * bytes and dictionary text, its reference, and the size, kind and mask kind the image reports.
 * The failure tests check that nothing is published and that the factory's UsedSlots count does
 * not change. One test supplies a factory with no hook; another feeds the file through a stream
 * that returns three bytes per read.
 */
#include "pdf/images/pdf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/jpeg_fixtures.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using imagetests::InsertAfterSoi;
using imagetests::ReplaceFrameCode;
using imagetests::Segment;

// A factory whose indirect objects are numbered from 10, recording what it
// was handed.
struct Harness {
  TPDFStructure factory;
  std::vector<TPDFObject*> published;
  Harness() {
    // The hook captures `this`, so a Harness must stay where it was built; a copied or moved
    // Harness would still record into the original.
    factory.OnMakeIndirect = [this](TPDFObject& object) {
      published.push_back(&object);
      // The first published object gets number 9 + 1 = 10, the second 11.
      return TPDFIndirectNumber{9 + static_cast<std::int32_t>(published.size()), 0};
    };
  }
};

// Renders an object in its PDF syntax through AppendPdfText.
std::string Text(const TPDFObject* object) {
  std::string out;
  object->AppendPdfText(out);
  return out;
}

struct JpegCase {
  const char* what;
  std::string bytes;
  // The dictionary entries expected after /Length, with each | becoming the newline AppendPdfText
  // puts between entries.
  std::string dictionaryAfterLength;  // entries separated by |
  int width, height;
  // The MaskKind value the image must report: 2 for the greyscale case, 0 for all others.
  int maskKind;
};

TEST(JpegImport, EmbedsTheBytesWithTheFrameDescription) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  // A JPEG made of markers only: start of image, one baseline frame segment and end of image. The
  // import succeeds with just the frame header and no scan data.
  const std::string twoComponents = std::string("\xFF\xD8", 2) +
                                    Segment(0xC0, std::string("\x08\x00\x05\x00\x07\x02\x01\x11\x00\x02\x11\x00", 12)) +
                                    std::string("\xFF\xD9", 2);
  // Only the CMYK case gets a /Decode array, inverting all four components; every case expects
  // DCTDecode with 8 bits per component.
  const JpegCase cases[] = {
      {"baseline RGB", rgb,
       "/Type /XObject|/Subtype /Image|/Width 64|/Height 48|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       64, 48, 0},
      {"greyscale", Fixture("grey_32x24.jpg"),
       "/Type /XObject|/Subtype /Image|/Width 32|/Height 24|/ColorSpace /DeviceGray|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       32, 24, 2},
      {"CMYK", Fixture("cmyk_16x16.jpg"),
       "/Type /XObject|/Subtype /Image|/Width 16|/Height 16|/ColorSpace /DeviceCMYK|/Decode [ 1 0 1 0 1 0 1 0 ]|"
       "/BitsPerComponent 8|/Filter /DCTDecode",
       16, 16, 0},
      {"progressive", Fixture("progressive_40x30.jpg"),
       "/Type /XObject|/Subtype /Image|/Width 40|/Height 30|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       40, 30, 0},
      {"extended sequential, still 8 bits per component", ReplaceFrameCode(rgb, 0xC1),
       "/Type /XObject|/Subtype /Image|/Width 64|/Height 48|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       64, 48, 0},
      {"two components count as RGB", twoComponents,
       "/Type /XObject|/Subtype /Image|/Width 7|/Height 5|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       7, 5, 0},
      {"trailing bytes after the end of image are kept", rgb + "TRAILER",
       "/Type /XObject|/Subtype /Image|/Width 64|/Height 48|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       64, 48, 0},
      {"large application segments stay in the data", InsertAfterSoi(rgb, Segment(0xE1, std::string(40000, 'E'))),
       "/Type /XObject|/Subtype /Image|/Width 64|/Height 48|/ColorSpace /DeviceRGB|/BitsPerComponent 8|"
       "/Filter /DCTDecode",
       64, 48, 0},
  };
  for (const auto& c : cases) {
    // Each option, including the negative one, must give the same object for JPEG input.
    for (const std::int32_t option : {0, 2, 5, -1}) {
      Harness h;
      TPDFImage image(h.factory, "VexloIm0123abcd", nullptr);
      image.FCompressSamples = 1;  // the import mode does not touch JPEG data
      TMemoryStream stream(c.bytes);
      ASSERT_TRUE(image.LoadImage(stream, option)) << c.what;
      ASSERT_EQ(h.published.size(), 1u) << c.what;
      auto* xobject = PdfAs<TPDFStream>(h.published[0]);
      ASSERT_NE(xobject, nullptr) << c.what;
      // The stream holds the input verbatim, including bytes after end of image and large
      // application segments.
      EXPECT_EQ(xobject->GetRawData(), c.bytes) << c.what;
      std::string entries = c.dictionaryAfterLength;
      std::replace(entries.begin(), entries.end(), '|', '\n');
      // /Length comes first and equals the whole input size, followed by the case's entries in
      // order.
      EXPECT_EQ(Text(xobject->Dictionary()),
                "<<\n/Length " + std::to_string(c.bytes.size()) + "\n" + entries + "\n>>\n")
          << c.what;
      EXPECT_EQ(image.XObjectDict(), xobject->Dictionary()) << c.what;
      ASSERT_NE(image.Reference(), nullptr) << c.what;
      // "10 0 R" because the XObject is the only, and so the first, published object.
      EXPECT_EQ(Text(image.Reference()), "10 0 R") << c.what;
      EXPECT_EQ(image.Kind(), ikJPEG) << c.what;
      EXPECT_EQ(image.PixelWidth(), c.width) << c.what;
      EXPECT_EQ(image.PixelHeight(), c.height) << c.what;
      EXPECT_FALSE(image.Has16BitSamples()) << c.what;
      EXPECT_EQ(image.MaskKind(), c.maskKind) << c.what;
      EXPECT_EQ(image.ResourceName(), "VexloIm0123abcd") << c.what;
    }
  }
}

// Each input must fail LoadImage without publishing an object or taking a factory slot.
TEST(JpegImport, FailedLoadsMakeNoObjects) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\0');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"JPEG without SOF0..SOF3", ReplaceFrameCode(rgb, 0xC9)},
      {"JPEG cut before its frame header", rgb.substr(0, 20)},
      {"ends right after FF", std::string("\xFF\xD8\xFF", 3)},
      {"frame of height 0", ReplaceFrameCode(std::string("\xFF\xD8", 2) +
                                                 Segment(0xC0, std::string("\x08\x00\x00\x00\x07\x01\x01\x11\x00", 9)),
                                             0xC0)},
      {"PNG (no route yet)", png},
      {"TIFF (no route yet)", "II*\0"},
      {"GIF (no route yet)", "GIF89a......"},
      {"unknown bytes", "not a picture"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    Harness h;
    // UsedSlots is taken before the image is constructed, so anything the constructor or the load
    // reserves would show up as a difference.
    const std::int32_t before = h.factory.UsedSlots();
    TPDFImage image(h.factory, "VexloIm00000000", nullptr);
    TMemoryStream stream(c.bytes);
    EXPECT_FALSE(image.LoadImage(stream, 0)) << c.what;
    EXPECT_TRUE(h.published.empty()) << c.what;
    EXPECT_EQ(h.factory.UsedSlots(), before) << c.what;
    EXPECT_EQ(image.Reference(), nullptr) << c.what;
  }
}

// With no OnMakeIndirect assigned, even a valid JPEG fails to load and no slot is used.
TEST(JpegImport, NeedsAFactoryThatMakesIndirectObjects) {
  TPDFStructure factory;
  TPDFImage image(factory, "VexloIm00000000", nullptr);
  TMemoryStream stream(Fixture("rgb_64x48.jpg"));
  EXPECT_FALSE(image.LoadImage(stream, 0));
  EXPECT_EQ(factory.UsedSlots(), 0);
}

// A stream that is not a memory stream takes the reading path.
class ChunkedStream : public TStream {
 public:
  explicit ChunkedStream(std::string bytes) : FInner(std::move(bytes)) {}
  // Returns at most three bytes per call, so the import has to keep reading until the stream runs
  // out.
  std::size_t Read(void* buffer, std::size_t count) override { return FInner.Read(buffer, std::min<std::size_t>(count, 3)); }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // Seeking is passed through to the inner memory stream unchanged.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override { return FInner.Seek(offset, origin); }

 private:
  TMemoryStream FInner;
};

// A non-memory stream delivered in short reads must still yield the whole file as the XObject's
// data.
TEST(JpegImport, ReadsAnyStreamWhole) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  Harness h;
  TPDFImage image(h.factory, "VexloIm00000000", nullptr);
  ChunkedStream stream(rgb);
  ASSERT_TRUE(image.LoadImage(stream, 0));
  ASSERT_EQ(h.published.size(), 1u);
  EXPECT_EQ(PdfAs<TPDFStream>(h.published[0])->GetRawData(), rgb);
  EXPECT_EQ(image.PixelWidth(), 64);
}

}  // namespace
}  // namespace pdf
