// Imported BMP, GIF and TIFF pictures as outside readers see them: each fixture
// goes onto a page of its own size; qpdf checks the file, and the page
// rendered by pdftoppm and by mutool must show, pixel for pixel, the
// picture ImageMagick decoded from the fixture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pdf/images/bitmap_fixtures.h"
#include "tests/pdf/images/page_render.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using rastertests::LargestChannelDifference;
using rastertests::RasterFixture;

// Pages render at this many device pixels per image pixel; the centre of
// each block carries the pixel's own colour.
constexpr std::uint32_t kZoom = 10;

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
    const std::string pdf =
        imagetests::PageWithPicture(RasterFixture(c.fixture + extension), c.option, c.mode, imported);
    ASSERT_TRUE(imported);
    const std::string path = dir.File("page.pdf");
    ASSERT_TRUE(imagetests::WriteFile(path, pdf));
    const auto check = testsupport::RunProcess("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::string expected = RasterFixture(std::string(c.fixture) + ".rgb");
    for (imagetests::Renderer renderer : {imagetests::Renderer::Poppler, imagetests::Renderer::Mupdf}) {
      const imagetests::RenderedPage page = imagetests::RenderPage(renderer, path, dir, kZoom);
      EXPECT_LE(LargestChannelDifference(page.pixels, expected), c.tolerance) << imagetests::RendererName(renderer);
    }
  }
}

}  // namespace
}  // namespace pdf
