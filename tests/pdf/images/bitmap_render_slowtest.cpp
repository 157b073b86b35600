// Imported BMP, GIF and TIFF pictures as outside readers see them: each fixture
// goes onto a page of its own size; qpdf checks the file, and the page
// rendered by pdftoppm and by mutool must show, pixel for pixel, the
// picture ImageMagick decoded from the fixture.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/bitmap_fixtures.h"
#include "tests/pdf/images/single_page_pdf.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using rastertests::LargestChannelDifference;
using rastertests::RasterFixture;

// A one-page PDF showing the image across the page, one point per pixel.
std::string PageWithImage(const std::string& picture, std::int32_t option, std::int32_t mode, bool& imported) {
  TPDFStructure factory;
  imagetests::SinglePagePdf page(factory);
  TPDFImage image(factory, "VexloIm0000f00d", nullptr);
  image.FCompressSamples = mode;
  TMemoryStream stream(picture);
  imported = image.LoadImage(stream, option);
  if (!imported) return {};
  const std::string w = std::to_string(image.PixelWidth()), h = std::to_string(image.PixelHeight());
  return page.File(w, h, w + " 0 0 " + h + " 0 0");
}

// Pages render at this many device pixels per image pixel; the centre of
// each block carries the pixel's own colour.
constexpr std::uint32_t kZoom = 10;

std::string BlockCentres(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  unsigned maxval = 0, width = 0, height = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  std::string device(std::size_t{width} * height * 3, '\0');
  in.read(device.data(), static_cast<std::streamsize>(device.size()));
  std::string pixels;
  for (unsigned y = 0; y < height / kZoom; ++y) {
    for (unsigned x = 0; x < width / kZoom; ++x) {
      pixels.append(device, ((std::size_t{y} * kZoom + kZoom / 2) * width + x * kZoom + kZoom / 2) * 3, 3);
    }
  }
  return pixels;
}

TEST(BitmapRendering, PagesShowThePictures) {
  for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
    if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed; outside check skipped";
  }
  struct Case {
    const char* fixture;  // and its ".rgb" beside it
    std::int32_t option;
    std::int32_t mode;
    // 16-bit channels and colour maps are rounded to 8 bits by ImageMagick;
    // PDF takes the high byte of a colour map.
    int tolerance;
  };
  const Case cases[] = {
      {"bmp/rgb24", 0, 0, 0},  {"bmp/rgb24", 0, 1, 0},  {"bmp/rgb24", -1, 0, 0}, {"bmp/pal8", 0, 0, 0},
      {"bmp/pal4", 0, 1, 0},   {"bmp/mono1", 0, 0, 0},  {"bmp/rle8", 0, 1, 0},   {"bmp/rgb565", 0, 0, 4},
      {"bmp/rgb555", 0, 0, 4}, {"bmp/argb32", 0, 0, 0}, {"bmp/core_rgb24", 0, 0, 0}, {"bmp/core_pal8", 0, 1, 0},
      {"bmp/core_pal4", -1, 0, 0}, {"bmp/core_mono1", 0, 0, 0}, {"gif/plain", 0, 0, 0},  {"gif/interlaced", 0, 0, 0},
      {"gif/anim", 5, 0, 0},   {"gif/plasma_100x100", 0, 0, 0},
      // TIFF pages passed through, in forms of strips or tiles, or decoded.
      // CMYK is left out: each reader turns CMYK into RGB its own way.
      {"tiff/g4", 0, 0, 0},              {"tiff/g4_lsb", 0, 0, 0},          {"tiff/g3", 0, 0, 0},
      {"tiff/g3_2d", 0, 0, 0},           {"tiff/g3_fill", 0, 0, 0},         {"tiff/lzw_rgb", 0, 0, 0},
      {"tiff/lzw_predictor", 0, 0, 0},   {"tiff/deflate_rgb", 0, 0, 0},     {"tiff/none_strips", 0, 0, 0},
      {"tiff/lzw_strips", 0, 0, 0},      {"tiff/deflate_tiles", 0, 0, 0},   {"tiff/packbits_rgb", 0, 0, 0},
      {"tiff/packbits_strips", 0, 0, 0}, {"tiff/palette_lzw", 0, 0, 1},     {"tiff/rgba_lzw", 0, 1, 0},
      {"tiff/grey8", 0, 0, 0},           {"tiff/two_pages", 3, 0, 0},       {"tiff/lzw_rgb", -1, 0, 0},
      // Below 0 libtiff draws any page: fax and run-length pages too.
      {"tiff/g4", -1, 0, 0},               {"tiff/packbits_strips", -1, 0, 0}, {"tiff/two_pages", -1, 0, 0},
      // JPEG strips: both readers decode the same JPEG data as ImageMagick,
      // up to their own rounding.
      {"tiff/jpeg_rgb", 0, 0, 6},          {"tiff/jpeg_strips", 0, 0, 6},    {"tiff/jpeg_strips8", 0, 0, 6},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const std::string label = std::string(c.fixture) + " option " + std::to_string(c.option) + " mode " +
                              std::to_string(c.mode);
    SCOPED_TRACE(label);
    const std::string folder = std::string(c.fixture).substr(0, 4);
    const std::string extension = folder == "bmp/" ? ".bmp" : folder == "gif/" ? ".gif" : ".tif";
    bool imported = false;
    const std::string pdf = PageWithImage(RasterFixture(c.fixture + extension), c.option, c.mode, imported);
    ASSERT_TRUE(imported);
    const std::string path = dir.File("page.pdf");
    {
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(pdf.data(), 1, pdf.size(), out);
      std::fclose(out);
    }
    const auto check = testsupport::RunProcess("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::string expected = RasterFixture(std::string(c.fixture) + ".rgb");
    const std::string dpi = std::to_string(72 * kZoom);
    const auto poppler = testsupport::RunProcess("pdftoppm", {"-r", dpi, "-aa", "no", "-aaVector", "no", path});
    ASSERT_EQ(poppler.exitCode, 0);
    EXPECT_LE(LargestChannelDifference(BlockCentres(poppler.out), expected), c.tolerance) << "poppler";
    const std::string ppm = dir.File("page.ppm");
    const auto mupdf = testsupport::RunProcess("mutool", {"draw", "-q", "-r", dpi, "-o", ppm, path, "1"});
    ASSERT_EQ(mupdf.exitCode, 0);
    EXPECT_LE(LargestChannelDifference(BlockCentres(testsupport::ReadFileBytes(ppm)), expected), c.tolerance)
        << "mupdf";
  }
}

}  // namespace
}  // namespace pdf
