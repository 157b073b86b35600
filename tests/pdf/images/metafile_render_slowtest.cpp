// Imported metafiles as outside readers see them: a WMF and three EMFs
// (one with text and a bitmap, one clipped) made by our metafile writer, imported as a
// form XObject (option 0) and as a drawn bitmap (option -1), on a page of
// their own and through the facade;
// qpdf checks each file, and every pixel that poppler and mupdf render away
// from an edge must show the colour the records paint there.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/facade/vexlo.h"
#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"
#include "platform/utf16.h"
#include "tests/pdf/images/single_page_pdf.h"
#include "tests/support/metafile_writer.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using testsupport::EmfWriter;
using testsupport::Rgb;
using testsupport::WmfWriter;

// Both pictures are 2 by 1 inches, 192 by 96 units of a 96 dpi device.
constexpr double kPictureWidth = 192;
constexpr double kPictureHeight = 96;
constexpr std::uint32_t kWhite = Rgb(255, 255, 255);
constexpr std::uint32_t kRed = Rgb(230, 20, 20);
constexpr std::uint32_t kGreen = Rgb(20, 160, 40);
constexpr std::uint32_t kBlue = Rgb(30, 40, 220);
constexpr std::uint32_t kBlack = Rgb(0, 0, 0);

// What the records paint, in device units, in painting order.
struct Area {
  enum Kind { Box, Oval } kind;
  double left, top, right, bottom;
  std::uint32_t colour;
  bool Contains(double x, double y) const {
    if (kind == Box) return x >= left && x < right && y >= top && y < bottom;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double dx = (x - cx) / ((right - left) / 2), dy = (y - cy) / ((bottom - top) / 2);
    return dx * dx + dy * dy <= 1;
  }
};

std::uint32_t ColourAt(const std::vector<Area>& areas, double x, double y) {
  std::uint32_t colour = kWhite;
  for (const Area& area : areas) {
    if (area.Contains(x, y)) colour = area.colour;
  }
  return colour;
}

// A placeable WMF whose window (origin 100, 100; 384 by 192 units) puts
// two logical units on each device unit. Left half: a red square holding a
// green square ring (alternate fill: the inner square is a hole); right
// half: a blue ellipse drawn under a saved state, and a black line of
// width 8 (4 device units) with round ends below it.
std::string ShapesWmf() {
  return WmfWriter(0, 0, 192, 96, 96, 6)
      .SetWindowOrg(100, 100)
      .SetWindowExt(384, 192)
      .CreatePen(5, 0, 0)
      .SelectObject(0)
      .CreateBrush(0, kRed)
      .SelectObject(1)
      .Rectangle(100, 100, 292, 292)
      .SaveDC()
      .CreateBrush(0, kBlue)
      .SelectObject(2)
      .Ellipse(324, 116, 468, 260)
      .RestoreDC(-1)
      .CreateBrush(0, kGreen)
      .SelectObject(3)
      .SetPolyFillMode(1)
      .PolyPolygon({{{132, 132}, {260, 132}, {260, 260}, {132, 260}}, {{180, 180}, {212, 180}, {212, 212}, {180, 212}}})
      .CreatePen(0, 8, kBlack)
      .SelectObject(4)
      .MoveTo(308, 276)
      .LineTo(468, 276)
      .Finish();
}

const std::vector<Area> kShapesAreas = {
    {Area::Box, 0, 0, 96, 96, kRed},         {Area::Box, 16, 16, 80, 80, kGreen},
    {Area::Box, 40, 40, 56, 56, kRed},       {Area::Oval, 112, 8, 184, 80, kBlue},
    {Area::Box, 104, 86, 184, 90, kBlack},   {Area::Oval, 102, 86, 106, 90, kBlack},
    {Area::Oval, 182, 86, 186, 90, kBlack},
};

// An EMF in hundredths of a millimetre, y upwards (HIMETRIC, origin at
// the bottom left). Left half: a red square, a green square ring filled
// winding (no hole); right half: a blue square filled as a path under a
// world transform that moves it by an inch, and a black flat-ended
// Bézier line of 127 units (4.8 device units).
std::string MappedEmf() {
  return EmfWriter(0, 0, 5080, 2540, 960, 960, 254, 254, 4)
      .SetMapMode(3)
      .SetViewportOrgEx(0, 96)
      .SelectStockObject(8)
      .CreateBrush(1, 0, kRed)
      .SelectObject(1)
      .Rectangle(0, 0, 2540, 2540)
      .CreateBrush(2, 0, kGreen)
      .SelectObject(2)
      .SetPolyFillMode(2)
      .PolyPoly(91, {{{423, 423}, {2117, 423}, {2117, 2117}, {423, 2117}},
                     {{1058, 1058}, {1482, 1058}, {1482, 1482}, {1058, 1482}}})
      .SetWorldTransform(1, 0, 0, 1, 2540, 0)
      .BeginPath()
      .Rectangle(635, 635, 1905, 1905)
      .EndPath()
      .CreateBrush(3, 0, kBlue)
      .SelectObject(3)
      .FillPath()
      .ModifyWorldTransform(0, 0, 0, 0, 0, 0, 1)
      .ExtCreatePen(1, 0x10000 | 0x200, 127, kBlack)
      .SelectObject(1)
      .Poly(2, {{2794, 127}, {3500, 127}, {4200, 127}, {4826, 127}})
      .Finish();
}

const std::vector<Area> kMappedAreas = {
    {Area::Box, 0, 0, 96, 96, kRed},
    {Area::Box, 16, 16, 80, 80, kGreen},
    {Area::Box, 120, 24, 168, 72, kBlue},
    {Area::Box, 105.6, 88.8, 182.4, 93.6, kBlack},
};

// Text: "MW" in bold Arial, an em of 60 units, on the baseline at
// (20, 80), beside a red square and a bitmap of two by two pixels stretched
// over 48 by 32 units. Glyph shapes differ between fonts, so the text is
// checked as ink inside its box, and white all around it.
std::string TextEmf() {
  const std::string info = testsupport::DibInfo24(2, 2);
  const std::string bits = testsupport::DibBits24(2, 2, {kRed, kGreen, kBlue, kBlack});
  return EmfWriter(0, 0, 5080, 2540, 960, 960, 254, 254, 3)
      .StretchDIBits(144, 56, 48, 32, 0, 0, 2, 2, info, bits)
      .CreateFont(1, -60, 0, 700, false, 0, u"Arial")
      .SelectObject(1)
      .SetTextAlign(24)
      .ExtTextOutW(20, 80, u"MW", {50, 56})
      .SelectStockObject(8)
      .CreateBrush(2, 0, kRed)
      .SelectObject(2)
      .Rectangle(140, 10, 180, 50)
      .Finish();
}

const std::vector<Area> kTextAreas = {{Area::Box, 140, 10, 180, 50, kRed},  {Area::Box, 144, 56, 168, 72, kRed},
                                      {Area::Box, 168, 56, 192, 72, kGreen}, {Area::Box, 144, 72, 168, 88, kBlue},
                                      {Area::Box, 168, 72, 192, 88, kBlack}};
// Cap height 0.72 em above the baseline; the two advances are 106 units.
const std::vector<Area> kTextInk = {{Area::Box, 18, 34, 130, 82, kBlack}};

// Clipping: a red rectangle over the whole picture shows only inside a
// clip rectangle with a hole cut out; a green one only inside an ellipse
// made the clip by a path; after the region is reset, a small blue square
// shows unclipped.
std::string ClippedEmf() {
  return EmfWriter(0, 0, 5080, 2540, 960, 960, 254, 254, 4)
      .SelectStockObject(8)
      .CreateBrush(1, 0, kRed)
      .CreateBrush(2, 0, kGreen)
      .CreateBrush(3, 0, kBlue)
      .SelectObject(1)
      .SaveDC()
      .IntersectClipRect(16, 16, 96, 80)
      .ExcludeClipRect(40, 40, 56, 56)
      .Rectangle(0, 0, 192, 96)
      .RestoreDC(-1)
      .BeginPath()
      .Ellipse(112, 8, 184, 88)
      .EndPath()
      .SelectClipPath(5)
      .SelectObject(2)
      .Rectangle(0, 0, 192, 96)
      .ExtSelectClipRgn(5, {})
      .SelectObject(3)
      .Rectangle(4, 84, 12, 92)
      .Finish();
}

const std::vector<Area> kClippedAreas = {
    {Area::Box, 16, 16, 96, 80, kRed},
    {Area::Box, 40, 40, 56, 56, kWhite},
    {Area::Oval, 112, 8, 184, 88, kGreen},
    {Area::Box, 4, 84, 12, 92, kBlue},
};

struct Raster {
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Raster ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  Raster raster;
  in >> magic >> raster.width >> raster.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  raster.rgb.resize(std::size_t{raster.width} * raster.height * 3);
  in.read(reinterpret_cast<char*>(raster.rgb.data()), static_cast<std::streamsize>(raster.rgb.size()));
  return raster;
}

// Every pixel whose neighbourhood (1.5 device units around its centre) the
// areas paint in one colour must show that colour; returns how many were
// checked and reports the first few that differ. Inside the ink boxes
// nothing is compared: at least a sixth of their pixels must be dark.
std::size_t CheckRaster(const Raster& raster, const std::vector<Area>& areas, const std::vector<Area>& ink,
                        const std::string& label) {
  const double scale = raster.width / kPictureWidth;
  EXPECT_NEAR(raster.height / scale, kPictureHeight, 1) << label;
  std::size_t checked = 0, wrong = 0;
  std::vector<std::size_t> inkPixels(ink.size()), darkPixels(ink.size());
  for (std::uint32_t py = 0; py < raster.height; ++py) {
    for (std::uint32_t px = 0; px < raster.width; ++px) {
      const double x = (px + 0.5) / scale, y = (py + 0.5) / scale;
      const unsigned char* p = &raster.rgb[(std::size_t{py} * raster.width + px) * 3];
      bool inInk = false;
      for (std::size_t i = 0; i < ink.size(); ++i) {
        const Area& box = ink[i];
        if (x >= box.left - 1.5 && x < box.right + 1.5 && y >= box.top - 1.5 && y < box.bottom + 1.5) inInk = true;
        if (box.Contains(x, y)) {
          ++inkPixels[i];
          if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++darkPixels[i];
        }
      }
      if (inInk) continue;
      const std::uint32_t colour = ColourAt(areas, x, y);
      bool certain = true;
      for (double dx : {-1.5, 0.0, 1.5}) {
        for (double dy : {-1.5, 0.0, 1.5}) certain = certain && ColourAt(areas, x + dx, y + dy) == colour;
      }
      if (!certain) continue;
      ++checked;
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(int{p[c]} - int((colour >> (8 * c)) & 0xFF)) <= 12;
      if (!same && ++wrong <= 5) {
        ADD_FAILURE() << label << ": pixel " << px << "," << py << " shows " << int{p[0]} << " " << int{p[1]} << " "
                      << int{p[2]} << ", the records paint " << (colour & 0xFF) << " " << ((colour >> 8) & 0xFF)
                      << " " << ((colour >> 16) & 0xFF);
      }
    }
  }
  for (std::size_t i = 0; i < ink.size(); ++i) {
    EXPECT_GE(darkPixels[i] * 6, inkPixels[i]) << label << ": too little ink in box " << i;
  }
  return checked;
}

// qpdf accepts the file; poppler and mupdf, rendering it 384 pixels wide,
// show what the records paint.
void CheckFile(const testsupport::TempDir& dir, const std::string& path, double pageWidth,
               const std::vector<Area>& areas, const std::vector<Area>& ink, const std::string& label) {
  const auto check = testsupport::RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << label << check.out << check.err;
  const std::string dpi = std::to_string(2 * kPictureWidth * 72 / pageWidth);
  const auto poppler = testsupport::RunProcess("pdftoppm", {"-r", dpi, "-singlefile", path, dir.File("poppler")});
  ASSERT_EQ(poppler.exitCode, 0) << poppler.err;
  const auto mupdf =
      testsupport::RunProcess("mutool", {"draw", "-q", "-r", dpi, "-c", "rgb", "-o", dir.File("mupdf.ppm"), path, "1"});
  ASSERT_EQ(mupdf.exitCode, 0) << mupdf.err;
  for (const char* renderer : {"poppler", "mupdf"}) {
    const Raster raster = ReadPpm(dir.File(std::string(renderer) + ".ppm"));
    EXPECT_EQ(raster.width, 2 * kPictureWidth) << label << " " << renderer;
    // Most of the picture lies away from edges.
    EXPECT_GT(CheckRaster(raster, areas, ink, label + " " + renderer), raster.width * raster.height / 2)
        << label << " " << renderer;
  }
}

struct Picture {
  const char* name;
  std::string file;
  const std::vector<Area>* areas;
  std::vector<Area> ink;
};

class MetafileRendering : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
      if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed; outside check skipped";
    }
  }
  const std::vector<Picture> pictures = {{"WMF", ShapesWmf(), &kShapesAreas, {}},
                                         {"EMF", MappedEmf(), &kMappedAreas, {}},
                                         {"EMF text", TextEmf(), &kTextAreas, kTextInk},
                                         {"EMF clipped", ClippedEmf(), &kClippedAreas, {}}};
};

TEST_F(MetafileRendering, FormsAndBitmapsShowThePictures) {
  testsupport::TempDir dir;
  for (const Picture& picture : pictures) {
    for (const std::int32_t option : {0, -1}) {
      const std::string label = std::string(picture.name) + " option " + std::to_string(option);
      SCOPED_TRACE(label);
      TPDFStructure factory;
      imagetests::SinglePagePdf page(factory);
      TPDFImage image(factory, "VexloIm00c0ffee", nullptr);
      TMemoryStream stream(picture.file);
      ASSERT_TRUE(image.LoadImage(stream, option));
      const std::string w = std::to_string(image.PixelWidth()), h = std::to_string(image.PixelHeight());
      // A form's box is [0 0 2 1]: one scale, the shorter side.
      const std::string matrix = option == -1 ? w + " 0 0 " + h + " 0 0" : h + " 0 0 " + h + " 0 0";
      const std::string path = dir.File("page.pdf");
      std::ofstream(path, std::ios::binary) << page.File(w, h, matrix);
      CheckFile(dir, path, image.PixelWidth(), *picture.areas, picture.ink, label);
    }
  }
}

// Through the facade, as `swf2pdf images` does it: a page of the picture's
// size (points for a form, pixels for a bitmap), the picture placed over it.
TEST_F(MetafileRendering, FacadePlacesFormsByTheirShorterSide) {
  testsupport::TempDir dir;
  for (const Picture& picture : pictures) {
    for (const std::int32_t option : {1, -1}) {
      const std::string label = std::string(picture.name) + " option " + std::to_string(option);
      SCOPED_TRACE(label);
      const std::string path = dir.File("facade.pdf");
      double pageWidth = 0;
      {
        TTolvarPDFLibrary pdf;
        pdf.SetOriginCorner(1);
        TMemoryStream stream(picture.file);
        const std::int32_t handle = pdf.ImportImage(stream, option);
        ASSERT_NE(handle, 0);
        const TPDFImage* image = pdf.LookupImage(handle);
        EXPECT_EQ(image->Kind(), option == -1 ? ikBitmap : ikForm);
        pageWidth = image->PixelWidth();
        const double pageHeight = image->PixelHeight();
        EXPECT_EQ(pageWidth, option == -1 ? 192 : 144);
        EXPECT_EQ(pageHeight, option == -1 ? 96 : 72);
        ASSERT_EQ(pdf.SetPageSize(pageWidth, pageHeight), 1);
        ASSERT_EQ(pdf.SetCurrentImage(handle), 1);
        ASSERT_EQ(pdf.PlaceImage(0, 0, pageWidth, pageHeight), 1);
        ASSERT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(path)), 1);
      }
      CheckFile(dir, path, pageWidth, *picture.areas, picture.ink, label);
    }
  }
}

}  // namespace
}  // namespace pdf
