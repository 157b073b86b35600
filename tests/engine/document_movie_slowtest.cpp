// A text-heavy document movie end to end: pages of embedded-font text
// (glyph outlines of an installed font), converted by the real swf2pdf
// program; the PDF passes qpdf, has a page per frame at the player size,
// and each page rendered by poppler shows the same text as the engine's own
// frame, with sharp glyph edges.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "examples/document_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

const std::string kProgram = std::string(SWF2PDF_BINARY_DIR) + "/src/cli/swf2pdf";
constexpr int kPages = 3;
constexpr int kWidth = 800, kHeight = 600;  // the player: twice the 400 × 300 stage

// 8-bit grey pixels, row by row.
struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PGM (P5) as pdftoppm -gray writes it.
bool ReadPgm(const std::string& path, Grey& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> out.width >> out.height >> max;
  if (!in || magic != "P5" || max != 255 || out.width <= 0 || out.height <= 0) return false;
  in.get();  // the one whitespace byte after the header
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  in.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size()));
  return static_cast<std::size_t>(in.gcount()) == out.pixels.size();
}

Grey FromSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Grey g;
  g.width = cairo_image_surface_get_width(surface);
  g.height = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // B G R A, opaque
      g.pixels.push_back(static_cast<std::uint8_t>((p[2] * 299 + p[1] * 587 + p[0] * 114) / 1000));
    }
  return g;
}

double DarkFraction(const Grey& g) {
  std::size_t dark = 0;
  for (std::uint8_t v : g.pixels) dark += v < 128;
  return static_cast<double>(dark) / g.pixels.size();
}

// Left edges of glyph stems: dark pixels (< 80) whose left neighbour is
// not dark. Crisp text reaches the page's white (> 190) within two pixels
// to the left of such a pixel; blurred text ramps over more.
double SharpEdgeFraction(const Grey& g) {
  std::size_t edges = 0, sharp = 0;
  for (int y = 0; y < g.height; ++y)
    for (int x = 3; x < g.width; ++x) {
      if (g.At(x, y) >= 80 || g.At(x - 1, y) < 80) continue;
      ++edges;
      if (g.At(x - 1, y) > 190 || g.At(x - 2, y) > 190) ++sharp;
    }
  return edges ? static_cast<double>(sharp) / edges : 0;
}

// Pixels of `a` outside the range of `b`'s 3 × 3 neighbourhood by more
// than `tolerance` (and the other way round): missing, extra or moved ink.
int Mismatches(const Grey& a, const Grey& b, int tolerance) {
  auto outside = [&](const Grey& p, const Grey& q, int x, int y) {
    int lo = 255, hi = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int v = q.At(x + dx, y + dy);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    const int v = p.At(x, y);
    return v < lo - tolerance || v > hi + tolerance;
  };
  int count = 0;
  for (int y = 1; y + 1 < a.height; ++y)
    for (int x = 1; x + 1 < a.width; ++x) count += outside(a, b, x, y) || outside(b, a, x, y);
  return count;
}

}  // namespace

TEST(DocumentMovie, ConvertsToCrispTextPages) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "swf2pdf is not built at " << kProgram;
  for (const char* tool : {"qpdf", "pdftoppm", "pdfinfo"})
    if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";

  testsupport::TempDir dir;
  const std::string swf = dir.File("document.swf"), pdf = dir.File("document.pdf");
  document::DocumentOptions options;
  options.pages = kPages;
  const testsupport::Bytes movieBytes = document::DocumentMovie(options);
  testsupport::WriteFile(swf, movieBytes);

  const auto convert = testsupport::RunProcess(kProgram, {swf, "-o", pdf});
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  const auto check = testsupport::RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const auto info = testsupport::RunProcess("pdfinfo", {pdf});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages: +" + std::to_string(kPages) + "\n"))) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Page size: +800 x 600 pts"))) << info.out;

  // One point per pixel: the pages at the player's size.
  const auto raster = testsupport::RunProcess("pdftoppm", {"-gray", "-r", "72", pdf, dir.File("page")});
  ASSERT_EQ(raster.exitCode, 0) << raster.err;

  auto movie = engine::Movie::Parse(movieBytes);
  ASSERT_EQ(movie->FrameCount(), kPages);
  for (int page = 0; page < kPages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    Grey pdfPage;
    char name[32];
    std::snprintf(name, sizeof name, "page-%d.pgm", page + 1);
    ASSERT_TRUE(ReadPgm(dir.File(name), pdfPage)) << name;
    ASSERT_EQ(pdfPage.width, kWidth);
    ASSERT_EQ(pdfPage.height, kHeight);
    const engine::Surface frame = engine::RenderFrameImage(movie, page, kWidth, kHeight);
    const Grey own = FromSurface(frame.get());

    // Body text in a 11-pixel face at twice the stage: a few percent of
    // the page is ink, in both pictures alike.
    const double dark = DarkFraction(pdfPage), ownDark = DarkFraction(own);
    EXPECT_GT(dark, 0.03);
    EXPECT_LT(dark, 0.20);
    EXPECT_NEAR(dark, ownDark, ownDark * 0.15) << "the page shows the frame's text";
    // JPEG at quality 90 rings a little around the glyphs: the tolerance
    // forgives that, not a missing or shifted word.
    const int mismatches = Mismatches(pdfPage, own, 48);
    // (A 3 × 3 blur of the frame gives some 10 000 here, a 2-pixel shift
    // over 20 000.)
    EXPECT_LT(mismatches, kWidth * kHeight / 120) << mismatches << " pixels differ";
    EXPECT_GT(SharpEdgeFraction(own), 0.9) << "the engine draws the glyphs crisply";
    // (About 0.9 here; a 3 × 3 blur brings it under 0.4.)
    EXPECT_GT(SharpEdgeFraction(pdfPage), 0.8) << "the page keeps the glyph edges sharp";
  }
}
