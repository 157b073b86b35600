// Metafile import: placeable WMF and EMF pictures become a form XObject
// (any option but -1) or a bitmap drawn by Cairo (option -1).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/support/metafile_writer.h"

namespace pdf {
namespace {

using testsupport::EmfWriter;
using testsupport::MetaPoints;
using testsupport::Rgb;
using testsupport::WmfWriter;

// What one import leaves behind: whether LoadImage succeeded, how many objects the factory
// numbered, the image's kind and pixel size, its XObject dictionary written as PDF text, and the
// decoded bytes of the last stream published.
struct Imported {
  bool loaded = false;
  // Counts calls to OnMakeIndirect; each call also takes the new count as its object number, so
  // the first object published is 1.
  int published = 0;
  std::uint8_t kind = ikNone;
  std::int32_t width = 0, height = 0;
  std::string dictionary;
  std::string data;  // decoded
};

// Loads `file` into a fresh TPDFImage with the given option and compression mode, then gathers
// what the tests compare. On a failed load it returns at once, so only `loaded` and `published`
// carry information; DamagedMetafilesPublishNothing relies on `published` staying 0 there.
Imported Import(const std::string& file, std::int32_t option, std::int32_t mode = 0) {
  TPDFStructure factory;
  Imported result;
  TPDFObject* last = nullptr;
  // The hook both hands out numbers and remembers the object, so after loading `last` points to
  // whatever was published last.
  factory.OnMakeIndirect = [&](TPDFObject& object) {
    last = &object;
    return TPDFIndirectNumber{++result.published, 0};
  };
  TPDFImage image(factory, "VexloIm0000cafe", nullptr);
  image.FCompressSamples = mode;
  TMemoryStream stream(file);
  result.loaded = image.LoadImage(stream, option);
  // Whatever the option, loading must leave the caller's compression setting as it was.
  EXPECT_EQ(image.FCompressSamples, mode);
  if (!result.loaded) return result;
  result.kind = image.Kind();
  result.width = image.PixelWidth();
  result.height = image.PixelHeight();
  image.XObjectDict()->AppendPdfText(result.dictionary);
  // When `last` is null or the cast yields null, the check below fails and `data` stays empty
  // instead of being read through a null pointer.
  const auto* xobject = PdfAs<TPDFStream>(last);
  // The image's own stream must be published last, after anything it refers to;
  // BitmapsInFormsAndDrawnBitmaps shows a form's bitmap taking the number before the form.
  EXPECT_TRUE(xobject != nullptr && xobject->Dictionary() == image.XObjectDict());
  if (xobject != nullptr) result.data = xobject->GetDecodedData();
  return result;
}

// One rectangle in a placeable WMF of `width` × `height` units at
// `unitsPerInch`.
std::string WmfRectangle(int width, int height, int unitsPerInch) {
  // The rectangle covers the top-left quarter. Example: 144 by 72 units at 72 per inch is 2 by 1
  // inches, so the form measures 144 by 72 points.
  return WmfWriter(0, 0, width, height, unitsPerInch, 2).Rectangle(0, 0, width / 2, height / 2).Finish();
}

// An EMF whose frame is `widthHmm` × `heightHmm` on a 96 dpi device.
std::string EmfRectangle(int widthHmm, int heightHmm) {
  // The frame is in hundredths of a millimetre, so 2540 is one inch (72 points), and 5000 is 50
  // mm, about 141.73 points.
  return EmfWriter(0, 0, widthHmm, heightHmm, 960, 960, 254, 254, 1).Rectangle(0, 0, 10, 10).Finish();
}

// The box is the picture's size divided by its shorter side, so the shorter side is always 1.
// Example: 85.04 by 198.43 points gives [0 0 1 2.3333], while the pixel size is the size in
// points, rounded.
TEST(MetafileImport, FormXObjectOfThePictureSizeInPoints) {
  struct Case {
    const char* name;
    std::string file;
    std::int32_t option;
    const char* box;
    std::int32_t width, height;
  };
  // Every option here except -1 gives a form, including 1, 2, -2 and 5.
  const Case cases[] = {
      {"WMF two inches by one", WmfRectangle(144, 72, 72), 0, "[ 0 0 2 1 ]", 144, 72},
      {"WMF at 1440 units per inch", WmfRectangle(2160, 1440, 1440), 0, "[ 0 0 1.5 1 ]", 108, 72},
      {"WMF option 1", WmfRectangle(144, 72, 72), 1, "[ 0 0 2 1 ]", 144, 72},
      {"WMF option 2", WmfRectangle(144, 72, 72), 2, "[ 0 0 2 1 ]", 144, 72},
      {"WMF option -2", WmfRectangle(144, 72, 72), -2, "[ 0 0 2 1 ]", 144, 72},
      // 50 by 100 mm: 141.73 by 283.46 points, rounded.
      {"EMF taller than wide", EmfRectangle(5000, 10000), 0, "[ 0 0 1 2 ]", 142, 283},
      {"EMF square inch", EmfRectangle(2540, 2540), 5, "[ 0 0 1 1 ]", 72, 72},
      {"EMF three by seven", EmfRectangle(3000, 7000), 0, "[ 0 0 1 2.3333 ]", 85, 198},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported image = Import(c.file, c.option);
    ASSERT_TRUE(image.loaded);
    // A plain rectangle needs no fonts or images, so only the form stream is published.
    EXPECT_EQ(image.published, 1);
    EXPECT_EQ(image.kind, ikForm);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // The /Length value depends on the compressed size, so the exact comparison starts at /Type;
    // the check below only requires /Length to come first.
    const std::string lengthEnd = image.dictionary.substr(image.dictionary.find("/Type"));
    EXPECT_EQ(lengthEnd, std::string("/Type /XObject\n/Subtype /Form\n/FormType 1\n/BBox ") + c.box +
                             "\n/Matrix [ 1 0 0 1 0 0 ]\n/Resources <<\n>>\n/Filter /FlateDecode\n>>\n");
    EXPECT_EQ(image.dictionary.substr(0, 11), "<<\n/Length ");
  }
}

// The units map onto the box at 10 thousandths each, with y flipped. Example: the point (100, 50)
// becomes (1000, 500) and (200, 100) becomes (2000, 0). The pen uses style 5 (a null pen in GDI),
// so the content has fill operators and no stroke. The rectangle is filled with f* under the
// initial alternate mode, and the polygon with f after SetPolyFillMode(2).
TEST(MetafileImport, FormContentDrawsThePictureInItsBox) {
  // 200 by 100 units: the box is [0 0 2 1], written in thousandths.
  const std::string file = WmfWriter(0, 0, 200, 100, 100, 2)
                               .CreatePen(5, 0, 0)
                               .SelectObject(0)
                               .CreateBrush(0, Rgb(255, 0, 0))
                               .SelectObject(1)
                               .Rectangle(0, 0, 100, 50)
                               .SetPolyFillMode(2)
                               .Polygon({{100, 50}, {200, 50}, {200, 100}})
                               .Finish();
  const Imported image = Import(file, 0);
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.data,
            "q\n0.001 0 0 0.001 0 0 cm\n"
            "1 0 0 rg\n0 1000 m\n1000 1000 l\n1000 500 l\n0 500 l\nh\nf*\n"
            "1000 500 m\n2000 500 l\n2000 0 l\nh\nf\n"
            "Q\n");
}

// A width of 3 units is 3 × 1000 / 96 = 31.25 thousandths. The first pen strokes with round caps
// and joins and no dash. The geometric pen's flags give butt caps (0 J), miter joins (0 j) and a
// dash of three widths on and one off: 93.75 and 31.25. The horizontal line at y 48 lands at 500
// once y is flipped.
TEST(MetafileImport, FormContentStrokes) {
  // EMF of 1 by 1 inch on a 96 dpi device: 96 units, a box of [0 0 1 1].
  // A blue pen of 3 units (31.25 thousandths), dashed by a geometric pen
  // after; both lines share the colour, so it is set once.
  const std::string file = EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 3)
                               .SetBkMode(1)
                               .CreatePen(1, 0, 3, Rgb(0, 0, 255))
                               .ExtCreatePen(2, 0x10000 | 1 | 0x200 | 0x2000, 3, Rgb(0, 0, 255))
                               .SelectObject(1)
                               .MoveToEx(0, 48)
                               .LineTo(96, 48)
                               .SelectObject(2)
                               .MoveToEx(48, 0)
                               .LineTo(48, 96)
                               .Finish();
  const Imported image = Import(file, 0);
  ASSERT_TRUE(image.loaded);
  // The colour operator appears only once, because the second pen's colour matches the one already
  // set.
  EXPECT_EQ(image.data,
            "q\n0.001 0 0 0.001 0 0 cm\n"
            "0 0 1 RG\n31.25 w\n1 J\n1 j\n[] 0 d\n0 500 m\n1000 500 l\nS\n"
            "0 J\n0 j\n[93.75 31.25] 0 d\n500 1000 m\n500 0 l\nS\n"
            "Q\n");
}

// An em of 24 units is 24 × 1000 / 96 = 250, which Tm applies as the scale under a font size of 1.
// Alignment 24 puts text on the baseline, so (48, 48) becomes (500, 500). The second glyph starts
// 12 units on, at 625. In the second run the space gets no Tj but still advances 24, which is why
// the "?" sits at 500.
TEST(MetafileImport, FormTextInStandardFonts) {
  // An inch square on a 96 dpi device: 1000 thousandths of the box for 96
  // units. "Hi" on the baseline at (48, 48), an em of 24 units, advances
  // 12 and 6; then "€" in a bold Times face, which WinAnsi has (0x80), and
  // a character it lacks, shown as "?".
  const std::string file = EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 3)
                               .SetBkMode(1)
                               .CreateFont(1, -24, 0, 400, false, 0, u"Arial")
                               .CreateFont(2, -24, 0, 700, false, 0, u"Times New Roman")
                               .SelectObject(1)
                               .SetTextAlign(24)
                               .ExtTextOutW(48, 48, u"Hi", {12, 6})
                               .SelectObject(2)
                               .SetTextColor(Rgb(255, 0, 0))
                               .ExtTextOutW(0, 96, u"\u20AC \u4E00", {24, 24, 24})
                               .Finish();
  const Imported image = Import(file, 0);
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.data,
            "q\n0.001 0 0 0.001 0 0 cm\n"
            "0 0 0 rg\nBT\n/F0 1 Tf\n"
            "250 0 0 250 500 500 Tm\n<48> Tj\n250 0 0 250 625 500 Tm\n<69> Tj\nET\n"
            "1 0 0 rg\nBT\n/F1 1 Tf\n"
            "250 0 0 250 0 0 Tm\n<80> Tj\n250 0 0 250 500 0 Tm\n<3F> Tj\nET\n"
            "Q\n");
  // Arial maps to Helvetica and bold Times New Roman to Times-Bold, both WinAnsi-encoded, and the
  // form's resources list them as F0 and F1 in the order they are first used.
  for (const char* font : {"/F0 <<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding\n>>",
                           "/F1 <<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Times-Bold\n/Encoding /WinAnsiEncoding\n>>"}) {
    EXPECT_NE(image.dictionary.find(font), std::string::npos) << image.dictionary;
  }
}

// The colours a picture of axis-aligned rectangles shows, painted in order
// over white, as 8-bit RGB rows from the top.
struct Box {
  // The box is half-open: it includes left and top, and excludes right and bottom.
  int left, top, right, bottom;
  std::uint32_t colour;
};

// The result holds width × height × 3 bytes, with the rows running top to bottom. A later box
// overrides an earlier one at the same pixel, the way painting order does. Each pixel is written
// low byte first, which takes the Rgb red component as the first sample.
std::string Expected(int width, int height, const std::vector<Box>& boxes) {
  std::string rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t colour = Rgb(255, 255, 255);
      for (const Box& box : boxes) {
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) colour = box.colour;
      }
      for (int shift : {0, 8, 16}) rgb.push_back(static_cast<char>((colour >> shift) & 0xFF));
    }
  }
  return rgb;
}

TEST(MetafileImport, OptionMinusOneDrawsABitmap) {
  const std::uint32_t red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255), green = Rgb(0, 160, 0);
  // 96 units per inch: logical units are the bitmap's pixels.
  const std::string wmf = WmfWriter(0, 0, 96, 48, 96, 3)
                              .CreatePen(5, 0, 0)
                              .SelectObject(0)
                              .CreateBrush(0, red)
                              .SelectObject(1)
                              .Rectangle(0, 0, 48, 48)
                              .SaveDC()
                              .DeleteObject(1)
                              .CreateBrush(0, blue)
                              .SelectObject(1)
                              .Rectangle(48, 24, 96, 48)
                              .RestoreDC(-1)
                              .Rectangle(60, 4, 70, 14)
                              .Finish();
  // An inch on a 96 dpi device; the window of 200 units shown in 96
  // pixels and moved by 50 units puts every edge on a pixel edge.
  const std::string emf = EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 2)
                              .SelectStockObject(8)
                              .CreateBrush(1, 0, green)
                              .SelectObject(1)
                              .SetMapMode(8)
                              .SetWindowExtEx(200, 200)
                              .SetViewportExtEx(96, 96)
                              .SetWindowOrgEx(-50, -50)
                              .Rectangle(0, 0, 100, 100)
                              .Rectangle(-50, -50, 0, 0)
                              .Finish();
  struct Case {
    const char* name;
    std::string file;
    int width, height;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"WMF", wmf, 96, 48, {{0, 0, 48, 48, red}, {48, 24, 96, 48, blue}, {60, 4, 70, 14, red}}},
      {"EMF", emf, 96, 96, {{24, 24, 72, 72, green}, {0, 0, 24, 24, green}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported image = Import(c.file, -1);
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(image.kind, ikBitmap);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // A bitmap XObject states its pixel size in the dictionary, and that size must match
    // PixelWidth and PixelHeight.
    EXPECT_NE(image.dictionary.find("/Width " + std::to_string(c.width) + "\n/Height " + std::to_string(c.height)),
              std::string::npos)
        << image.dictionary;
    EXPECT_NE(image.dictionary.find("/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /FlateDecode"),
              std::string::npos)
        << image.dictionary;
    EXPECT_EQ(image.data, Expected(c.width, c.height, c.boxes));
  }
}

// Both squares run the same way round. Under alternate filling (1) the inner one is therefore a
// hole and stays white. Under winding filling (2) it is filled like the rest.
TEST(MetafileImport, FillModesDecideTheHole) {
  const std::uint32_t green = Rgb(0, 160, 0);
  // An inch on a 96 dpi device, logical units are pixels; the inner square
  // runs the same way round as the outer one.
  const auto emf = [&](int fillMode) {
    return EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 2)
        .SelectStockObject(8)
        .CreateBrush(1, 0, green)
        .SelectObject(1)
        .SetPolyFillMode(fillMode)
        .PolyPoly(91, {{{8, 8}, {88, 8}, {88, 88}, {8, 88}}, {{32, 32}, {64, 32}, {64, 64}, {32, 64}}})
        .Finish();
  };
  const Imported alternate = Import(emf(1), -1);
  const Imported winding = Import(emf(2), -1);
  ASSERT_TRUE(alternate.loaded && winding.loaded);
  EXPECT_EQ(alternate.data, Expected(96, 96, {{8, 8, 88, 88, green}, {32, 32, 64, 64, Rgb(255, 255, 255)}}));
  EXPECT_EQ(winding.data, Expected(96, 96, {{8, 8, 88, 88, green}}));
}

// The clip is the rectangle 8..72 by 8..48 with the square 16..32 removed. RestoreDC(-1) drops
// both clip calls, so the blue square is painted whole.
TEST(MetafileImport, ClippingInTheBitmap) {
  const std::uint32_t red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  // An inch on a 96 dpi device: a red square clipped to a rectangle with a
  // hole cut out; after the saved state returns, an unclipped blue one.
  const std::string file = EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 3)
                               .SelectStockObject(8)
                               .CreateBrush(1, 0, red)
                               .CreateBrush(2, 0, blue)
                               .SelectObject(1)
                               .SaveDC()
                               .IntersectClipRect(8, 8, 72, 48)
                               .ExcludeClipRect(16, 16, 32, 32)
                               .Rectangle(0, 0, 96, 96)
                               .RestoreDC(-1)
                               .SelectObject(2)
                               .Rectangle(64, 64, 88, 88)
                               .Finish();
  const Imported image = Import(file, -1);
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.data,
            Expected(96, 96, {{8, 8, 72, 48, red}, {16, 16, 32, 32, Rgb(255, 255, 255)}, {64, 64, 88, 88, blue}}));
}

TEST(MetafileImport, FormClipsInSavedStates) {
  // 200 by 100 units: the box is [0 0 2 1], written in thousandths.
  const std::string file = WmfWriter(0, 0, 200, 100, 100, 2)
                               .CreatePen(5, 0, 0)
                               .SelectObject(0)
                               .CreateBrush(0, Rgb(255, 0, 0))
                               .SelectObject(1)
                               .IntersectClipRect(0, 0, 100, 50)
                               .Rectangle(0, 0, 200, 100)
                               .Rectangle(0, 0, 200, 100)
                               .ExcludeClipRect(0, 0, 10, 10)
                               .Rectangle(0, 0, 200, 100)
                               .Finish();
  const Imported image = Import(file, 0);
  ASSERT_TRUE(image.loaded);
  // Clip rectangle (0, 0, 100, 50) in thousandths, with y flipped, followed by W n, which sets the
  // clip without painting.
  const std::string clip = "0 1000 m\n1000 1000 l\n1000 500 l\n0 500 l\nh\nW\nn\n";
  const std::string whole = "0 1000 m\n2000 1000 l\n2000 0 l\n0 0 l\nh\nf*\n";
  const std::string data = image.data;
  // One saved state per clip; the colour is written again inside the
  // second, as leaving the first forgot it.
  EXPECT_EQ(data.substr(0, 25), "q\n0.001 0 0 0.001 0 0 cm\n");
  // Changing the clip closes the current saved state and opens a new one that repeats the earlier
  // intersection clip.
  EXPECT_NE(data.find("q\n" + clip + "1 0 0 rg\n" + whole + whole + "Q\nq\n" + clip), std::string::npos) << data;
  // The excluded rectangle is clipped with the even-odd rule, W*. The second Q closes the state
  // opened before the scaling matrix.
  EXPECT_NE(data.find("W*\nn\n1 0 0 rg\n" + whole + "Q\nQ\n"), std::string::npos) << data;
}

// A 2 by 2 bitmap stretched over 48 by 48 units makes each of its pixels a 24-unit square. Drawn
// with option -1, those squares appear in the bitmap directly.
TEST(MetafileImport, BitmapsInFormsAndDrawnBitmaps) {
  const std::uint32_t red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255), white = Rgb(255, 255, 255);
  const std::string info = testsupport::DibInfo24(2, 2);
  const std::string bits = testsupport::DibBits24(2, 2, {red, green, blue, white});
  // An inch on a 96 dpi device; the bitmap's pixels become 24-unit
  // squares at (24, 24).
  const std::string file =
      EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 1).StretchDIBits(24, 24, 48, 48, 0, 0, 2, 2, info, bits).Finish();

  const Imported drawn = Import(file, -1);
  ASSERT_TRUE(drawn.loaded);
  EXPECT_EQ(drawn.data, Expected(96, 96, {{24, 24, 48, 48, red}, {48, 24, 72, 48, green}, {24, 48, 48, 72, blue},
                                          {48, 48, 72, 72, white}}));

  // As a form: the bitmap is an image XObject published first and listed
  // in the form's resources; the content places its unit square.
  TPDFStructure factory;
  std::vector<TPDFObject*> published;
  factory.OnMakeIndirect = [&](TPDFObject& object) {
    published.push_back(&object);
    return TPDFIndirectNumber{static_cast<std::int32_t>(published.size()), 0};
  };
  TPDFImage image(factory, "VexloIm0000cafe", nullptr);
  TMemoryStream stream(file);
  ASSERT_TRUE(image.LoadImage(stream, 0));
  // Exactly two objects are published: the bitmap's image stream first, then the form.
  ASSERT_EQ(published.size(), 2u);
  ASSERT_EQ(image.FormImages().size(), 1u);
  const std::string name = image.FormImages()[0]->ResourceName();
  EXPECT_EQ(PdfAs<TPDFStream>(published[0])->Dictionary(), image.FormImages()[0]->XObjectDict());
  std::string dictionary;
  image.XObjectDict()->AppendPdfText(dictionary);
  EXPECT_NE(dictionary.find("/XObject <<\n/" + name + " 1 0 R"), std::string::npos) << dictionary;
  const std::string content = PdfAs<TPDFStream>(published[1])->GetDecodedData();
  // The 48-unit square is 500 thousandths wide. Its left edge at 24 gives 250, and its bottom at
  // 72, flipped, gives 1000 − 750 = 250.
  EXPECT_NE(content.find("q\n500 0 0 500 250 250 cm\n/" + name + " Do\nQ\n"), std::string::npos) << content;
}

TEST(MetafileImport, OptionTwoLetsTheFormsBitmapsBecomeJpeg) {
  // A bitmap larger than 64 pixels on both sides is re-encoded as JPEG
  // under option 2; under option 0 it is Flate-compressed samples.
  std::vector<std::uint32_t> colours;
  // The colours vary across the whole bitmap, so its samples are not uniform.
  for (int i = 0; i < 100 * 100; ++i) colours.push_back(Rgb(i % 256, (i / 100) % 256, 128));
  const std::string file = EmfWriter(0, 0, 2540, 2540, 960, 960, 254, 254, 1)
                               .StretchDIBits(0, 0, 96, 96, 0, 0, 100, 100, testsupport::DibInfo24(100, 100),
                                              testsupport::DibBits24(100, 100, colours))
                               .Finish();
  // Option 2 is tried together with FJpegRecompress set; option 0 leaves the flag off.
  for (const auto& [option, filter] : {std::pair{0, "/Filter /FlateDecode"}, std::pair{2, "/Filter /DCTDecode"}}) {
    SCOPED_TRACE(option);
    TPDFStructure factory;
    std::int32_t next = 0;
    factory.OnMakeIndirect = [&](TPDFObject&) { return TPDFIndirectNumber{++next, 0}; };
    TPDFImage image(factory, "VexloIm0000cafe", nullptr);
    image.FJpegRecompress = option == 2;
    TMemoryStream stream(file);
    ASSERT_TRUE(image.LoadImage(stream, option));
    ASSERT_EQ(image.FormImages().size(), 1u);
    std::string dictionary;
    image.FormImages()[0]->XObjectDict()->AppendPdfText(dictionary);
    EXPECT_NE(dictionary.find(filter), std::string::npos) << dictionary;
  }
}

// Two damaged inputs are tried under both the form and the bitmap option: the WMF without its last
// 8 bytes, and the EMF cut to its first 100 bytes. Loading must fail each time and publish
// nothing.
TEST(MetafileImport, DamagedMetafilesPublishNothing) {
  const std::string wmf = WmfRectangle(144, 72, 72);
  const std::string emf = EmfRectangle(2540, 2540);
  for (const std::int32_t option : {0, -1}) {
    SCOPED_TRACE(option);
    for (const std::string& file : {wmf.substr(0, wmf.size() - 8), emf.substr(0, 100)}) {
      const Imported image = Import(file, option);
      EXPECT_FALSE(image.loaded);
      EXPECT_EQ(image.published, 0);
    }
  }
}

// Importing through AddImageFromStream adds exactly one indirect object to the document, the form
// for a plain rectangle, and the document then holds the returned image.
TEST(MetafileImport, AddedToTheDocumentThroughTheImportCall) {
  TPDFDocument document;
  document.NewDocument();
  const std::size_t before = document.IndirectList().size();
  TMemoryStream stream(WmfRectangle(144, 72, 72));
  TPDFImage* image = AddImageFromStream(document, stream, 0, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Kind(), ikForm);
  EXPECT_EQ(document.IndirectList().size(), before + 1);
  EXPECT_TRUE(document.HoldsImage(image));
}

}  // namespace
}  // namespace pdf
