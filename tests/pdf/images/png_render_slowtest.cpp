// Imported PNG pictures as outside readers see them: each fixture, in each
// mode that applies, goes onto a page of its own size; qpdf checks the file,
// and the page rendered by pdftoppm and by mutool
// must show, pixel for pixel, the picture libpng decodes (composited over white where the mode
// builds a soft mask, the alpha plane as grey where it is the image).

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/facade/vexlo.h"
#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"
#include "platform/utf16.h"
#include "tests/pdf/images/png_fixtures.h"
#include "tests/pdf/images/page_render.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using pngtests::PngFixture;

// The picture libpng decodes, as 8-bit RGBA. Palette transparency becomes
// alpha; single-colour transparency of grey and RGB pictures does not, as
// the import ignores it.
struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

Rgba DecodeRgba(const std::string& file) {
  struct Reader {
    const std::string* bytes;
    std::size_t at;
  } reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Rgba picture;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng could not decode the fixture";
    return {};
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->at + count > r->bytes->size()) png_error(p, "short file");
    std::copy_n(r->bytes->data() + r->at, count, out);
    r->at += count;
  });
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  picture.pixels.resize(std::size_t{picture.width} * picture.height * 4);
  std::vector<png_bytep> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = picture.pixels.data() + y * picture.width * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

enum class Show { Colour, OverWhite, AlphaAsGrey };

std::vector<unsigned char> ExpectedRgb(const Rgba& picture, Show show) {
  std::vector<unsigned char> rgb;
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    const unsigned alpha = picture.pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned value = picture.pixels[i + c];
      switch (show) {
        case Show::Colour: rgb.push_back(static_cast<unsigned char>(value)); break;
        case Show::OverWhite: rgb.push_back(static_cast<unsigned char>((value * alpha + 255 * (255 - alpha) + 127) / 255)); break;
        case Show::AlphaAsGrey: rgb.push_back(static_cast<unsigned char>(alpha)); break;
      }
    }
  }
  return rgb;
}

// A one-page PDF showing the image across the whole page, one point per
// pixel. The image's objects are numbered from 5.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pages are rendered at this many device pixels per image pixel: at small
// scales poppler interpolates between image pixels, at ten times it shows
// each as a block whose centre carries the pixel's own colour.
constexpr std::uint32_t kZoom = 10;

// The RGB pixels at the centres of the zoomed blocks of a binary PPM (P6,
// maxval 255), so one per image pixel.
std::vector<unsigned char> PpmPixels(const std::string& ppm, std::uint32_t& width, std::uint32_t& height) {
  std::istringstream in(ppm);
  std::string magic;
  unsigned maxval = 0, deviceWidth = 0, deviceHeight = 0;
  in >> magic >> deviceWidth >> deviceHeight >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  std::vector<unsigned char> device(std::size_t{deviceWidth} * deviceHeight * 3);
  in.read(reinterpret_cast<char*>(device.data()), static_cast<std::streamsize>(device.size()));
  width = deviceWidth / kZoom;
  height = deviceHeight / kZoom;
  std::vector<unsigned char> pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = ((std::size_t{y} * kZoom + kZoom / 2) * deviceWidth + x * kZoom + kZoom / 2) * 3;
      pixels.insert(pixels.end(), device.begin() + at, device.begin() + at + 3);
    }
  }
  return pixels;
}

int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  return largest;
}

// qpdf accepts the file, and poppler and mupdf show the expected pixels on
// its first page.
void CheckFile(const testsupport::TempDir& dir, const std::string& path, const Rgba& picture,
               const std::vector<unsigned char>& expected) {
  const testsupport::ProcessResult check = testsupport::RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

  const std::string resolution = std::to_string(72 * kZoom);
  const testsupport::ProcessResult poppler =
      testsupport::RunProcess("pdftoppm", {"-r", resolution, "-f", "1", "-singlefile", path, dir.File("poppler")});
  ASSERT_EQ(poppler.exitCode, 0) << poppler.err;
  const testsupport::ProcessResult mupdf = testsupport::RunProcess(
      "mutool", {"draw", "-q", "-r", resolution, "-c", "rgb", "-o", dir.File("mupdf.ppm"), path, "1"});
  ASSERT_EQ(mupdf.exitCode, 0) << mupdf.err;

  for (const char* renderer : {"poppler", "mupdf"}) {
    std::uint32_t width = 0, height = 0;
    const std::vector<unsigned char> rendered =
        PpmPixels(ReadFile(dir.File(std::string(renderer) + ".ppm")), width, height);
    EXPECT_EQ(width, picture.width) << renderer;
    EXPECT_EQ(height, picture.height) << renderer;
    // Renderers may round 16-bit samples and blend with their own
    // arithmetic; a picture decoded wrongly is off by far more.
    EXPECT_LE(LargestDifference(rendered, expected), 3) << renderer;
  }
}

struct RenderCase {
  const char* file;
  std::vector<std::int32_t> colourModes;   // the colour image alone
  std::vector<std::int32_t> maskedModes;   // colour with a soft mask
  std::vector<std::int32_t> alphaModes;    // the alpha plane as the image
};

class PngRendering : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
      if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed; outside check skipped";
    }
  }
};

TEST_F(PngRendering, PagesShowThePictures) {
  const RenderCase cases[] = {
      {"grey1.png", {0, 3, 6, 7}, {}, {}},
      {"grey2.png", {0, 2, 5}, {}, {}},
      {"grey4.png", {0}, {}, {}},
      {"grey8.png", {0}, {}, {}},
      {"grey16.png", {0, 3, 5, 6}, {}, {}},
      {"grey2_interlaced.png", {0, 6}, {}, {}},
      {"rgb8.png", {0, 7}, {}, {}},
      {"rgb16.png", {0, 3}, {}, {}},
      {"rgb8_interlaced.png", {0, 3}, {}, {}},
      {"palette2.png", {0}, {}, {}},
      {"palette8.png", {0, 6}, {}, {}},
      {"palette_trns.png", {0, 3, 7}, {2, 5, 6}, {1, 4}},
      {"palette_trns_interlaced.png", {0}, {6}, {1}},
      {"greyalpha8.png", {0, 3, 7}, {2, 5, 6}, {1, 4}},
      {"greyalpha16.png", {0, 3}, {2, 5, 6}, {1, 4}},
      {"rgba8.png", {0, 3, 7}, {2, 5, 6}, {1, 4}},
      {"rgba16.png", {0, 3, 7}, {2, 5, 6}, {1, 4}},
      {"rgba8_interlaced.png", {0}, {2, 6}, {4}},
  };
  testsupport::TempDir dir;
  for (const RenderCase& c : cases) {
    const std::string png = PngFixture(c.file);
    const Rgba picture = DecodeRgba(png);
    const std::pair<const std::vector<std::int32_t>*, Show> groups[] = {
        {&c.colourModes, Show::Colour}, {&c.maskedModes, Show::OverWhite}, {&c.alphaModes, Show::AlphaAsGrey}};
    for (const auto& [modes, show] : groups) {
      const std::vector<unsigned char> expected = ExpectedRgb(picture, show);
      for (std::int32_t mode : *modes) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
        bool imported = false;
        const std::string pdf = imagetests::PageWithPicture(png, mode, 0, imported);
        ASSERT_TRUE(imported);
        const std::string path = dir.File("page.pdf");
        std::ofstream(path, std::ios::binary) << pdf;

        CheckFile(dir, path, picture, expected);
      }
    }
  }
}

// Through the facade, as `swf2pdf images` does it: a page of the picture's
// size, the picture placed over it, the file written by the document. 16-bit
// samples in the written XObjects raise the file to PDF 1.5.
TEST_F(PngRendering, FacadeWritesTheVersionTheSamplesNeed) {
  const struct {
    const char* file;
    std::int32_t mode;
    const char* header;
    Show show;
  } cases[] = {
      {"rgb8.png", 0, "%PDF-1.4", Show::Colour},
      {"grey16.png", 0, "%PDF-1.5", Show::Colour},
      {"rgb16.png", 3, "%PDF-1.4", Show::Colour},
      {"rgba16.png", 0, "%PDF-1.5", Show::Colour},
      {"rgba16.png", 1, "%PDF-1.5", Show::AlphaAsGrey},
      {"rgba16.png", 2, "%PDF-1.5", Show::OverWhite},
      {"rgba16.png", 4, "%PDF-1.4", Show::AlphaAsGrey},
      {"rgba16.png", 5, "%PDF-1.4", Show::OverWhite},
      {"rgba16.png", 6, "%PDF-1.5", Show::OverWhite},
      {"greyalpha16.png", 3, "%PDF-1.4", Show::Colour},
      {"palette_trns.png", 6, "%PDF-1.4", Show::OverWhite},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
    const std::string png = PngFixture(c.file);
    const Rgba picture = DecodeRgba(png);
    const std::string path = dir.File("facade.pdf");
    {
      TTolvarPDFLibrary pdf;
      ASSERT_EQ(pdf.SetPageSize(picture.width, picture.height), 1);
      pdf.SetOriginCorner(1);
      TMemoryStream stream(png);
      const std::int32_t handle = pdf.ImportImage(stream, c.mode);
      ASSERT_NE(handle, 0);
      ASSERT_EQ(pdf.SetCurrentImage(handle), 1);
      ASSERT_EQ(pdf.PlaceImage(0, 0, picture.width, picture.height), 1);
      ASSERT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(path)), 1);
    }
    EXPECT_EQ(ReadFile(path).substr(0, 8), c.header);
    CheckFile(dir, path, picture, ExpectedRgb(picture, c.show));
  }
}

}  // namespace
}  // namespace pdf
