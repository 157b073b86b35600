// Frames drawn onto vector targets: what the PDF Cairo writes from them
// keeps (paths, shadings, blend modes, fonts with their text, JPEG data)
// and what it holds as raster islands, read from the file itself; and the
// same frames drawn through the vector path onto pixels look as the pixel
// path draws them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "tests/engine/vector_fixtures.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_shapes.h"

namespace {

using engine::DrawTarget;

// The PDF with every Flate stream inflated in place, so that page content
// and object dictionaries can be searched as text.
std::string Inflated(const std::string& pdf) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t start = pdf.find("stream\n", at);
    const std::size_t startCrLf = pdf.find("stream\r\n", at);
    if (startCrLf < start) start = startCrLf;
    if (start == std::string::npos) break;
    const std::size_t data = pdf.find('\n', start) + 1;
    const std::size_t end = pdf.find("endstream", data);
    if (end == std::string::npos) break;
    out.append(pdf, at, data - at);
    std::string inflated(1 << 20, '\0');
    uLongf size = inflated.size();
    if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                   reinterpret_cast<const Bytef*>(pdf.data() + data), end - data) == Z_OK)
      out.append(inflated, 0, size);
    else
      out.append(pdf, data, end - data);
    at = end;
  }
  out.append(pdf, at, std::string::npos);
  return out;
}

std::size_t Occurrences(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

TEST(VectorDraw, PagesKeepWhatTheirFeaturesNeedAndBitmapsOnce) {
  std::string skipped;
  const auto cases = vectortest::VectorCases(&skipped);
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
  for (const vectortest::VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto player = vectortest::FirstFrame(c.movie, DrawTarget::Kind::kVectors);
    // Two pages of the same frame: bitmaps are written once for both.
    const std::string pdf = vectortest::DrawPdfPages({player.get(), player.get()});
    const std::string text = Inflated(pdf);
    for (const std::string& present : c.present) EXPECT_NE(text.find(present), std::string::npos) << present;
    for (const std::string& absent : c.absent) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    if (!c.jpeg.empty())
      EXPECT_EQ(Occurrences(pdf, std::string(c.jpeg.begin(), c.jpeg.end())), 1u) << "the movie's JPEG data, once";
  }
}

// Drawn at the stage's own size, where the movie's pixels are the device's
// (lines follow their pixel rules on the movie's pixels on vector targets,
// on the device's on pixel targets).
TEST(VectorDraw, VectorPathOnPixelsLooksLikeThePixelPath) {
  for (const vectortest::VectorCase& c : vectortest::VectorCases(nullptr)) {
    SCOPED_TRACE(c.name);
    const auto pixels = vectortest::DrawPicture(*vectortest::FirstFrame(c.movie, DrawTarget::Kind::kPixels), 100);
    const auto vectors = vectortest::DrawPicture(*vectortest::FirstFrame(c.movie, DrawTarget::Kind::kVectors), 100);
    const vectortest::Difference d = vectortest::Compare(pixels.get(), vectors.get());
    EXPECT_LT(d.meanError, 4.0);
    EXPECT_LT(d.farPixels, 0.02);
  }
}

// Where a page places its one image: the matrix of the `cm` that draws it
// (width, height, left, top, in page units) and its size in pixels.
struct Placement {
  double width = 0, height = 0, left = 0, top = 0;
  int pixelsWide = 0, pixelsHigh = 0;
};

bool FindImagePlacement(const std::string& content, Placement& placement) {
  // Cairo writes an unrotated image as "w 0 0 -h x y+h cm" (the page's
  // user space is flipped to run downwards), then "/xN Do".
  static const std::regex draw(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*(?:/\w+ gs\s*)?/x\d+ Do)");
  static const std::regex width(R"(/Width (\d+))"), height(R"(/Height (\d+))");
  std::smatch m, w, h;
  if (!std::regex_search(content, m, draw) || !std::regex_search(content, w, width) ||
      !std::regex_search(content, h, height))
    return false;
  placement.width = std::stod(m[1]);
  placement.height = -std::stod(m[2]);
  placement.left = std::stod(m[3]);
  placement.top = std::stod(m[4]) - placement.height;
  placement.pixelsWide = std::stoi(w[1]);
  placement.pixelsHigh = std::stoi(h[1]);
  return true;
}

bool Whole(double value) { return std::fabs(value - std::round(value)) < 1e-4; }

// An island starts on a whole page unit and ends a hair short of one, with
// `islandScale` pixels per unit: a viewer at one or at `islandScale`
// pixels per unit samples each island pixel whole, with no seam along the
// island's edge and (Splash, which stretches an image ending exactly on a
// pixel border over one more pixel) no shift.
TEST(VectorDraw, IslandsLieOnThePagesUnitGrid) {
  constexpr double kShort = 1.0 / 1024;
  struct Case {
    const char* name;
    double islandScale;
  };
  const Case cases[] = {{"add as an island", 2}, {"add as an island", 3}, {"filter island", 1}, {"filter island", 2}};
  const auto movies = vectortest::VectorCases(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.islandScale));
    const auto movie = std::find_if(movies.begin(), movies.end(), [&](const auto& m) { return m.name == c.name; });
    ASSERT_NE(movie, movies.end());
    const auto player = vectortest::FirstFrame(movie->movie, DrawTarget::Kind::kVectors);
    player->SetDrawTarget({DrawTarget::Kind::kVectors, c.islandScale});
    Placement island;
    ASSERT_TRUE(FindImagePlacement(Inflated(vectortest::DrawPdfPages({player.get()})), island));
    EXPECT_TRUE(Whole(island.left) && Whole(island.top)) << island.left << ", " << island.top;
    EXPECT_TRUE(Whole(island.width + kShort) && Whole(island.height + kShort)) << island.width << " x " << island.height;
    EXPECT_EQ(island.pixelsWide, std::lround((island.width + kShort) * c.islandScale));
    EXPECT_EQ(island.pixelsHigh, std::lround((island.height + kShort) * c.islandScale));
  }
}

// A picture of half the size, each pixel the mean of a 2 × 2 block.
std::shared_ptr<cairo_surface_t> Halved(cairo_surface_t* picture) {
  cairo_surface_flush(picture);
  const int width = cairo_image_surface_get_width(picture) / 2, height = cairo_image_surface_get_height(picture) / 2;
  std::shared_ptr<cairo_surface_t> half(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                                        cairo_surface_destroy);
  const int inStride = cairo_image_surface_get_stride(picture), outStride = cairo_image_surface_get_stride(half.get());
  const unsigned char* in = cairo_image_surface_get_data(picture);
  unsigned char* out = cairo_image_surface_get_data(half.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t mean = 0;
      for (int shift : {16, 8, 0}) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            sum += (reinterpret_cast<const std::uint32_t*>(in + (2 * y + dy) * inStride)[2 * x + dx] >> shift) & 0xFF;
        mean |= static_cast<std::uint32_t>((sum + 2) / 4) << shift;
      }
      reinterpret_cast<std::uint32_t*>(out + y * outStride)[x] = mean;
    }
  cairo_surface_mark_dirty(half.get());
  return half;
}

// Flash's pixel rules for lines (lines one to three pixels wide laid over
// whole pixels, pixel hinting) hold on the movie's
// pixels on a vector target, not on the target's units: the vector path
// drawn at twice the stage and averaged down to the stage's size is the
// pixel path drawn at the stage's size.
TEST(VectorDraw, LinesFollowThePixelRulesOnTheMoviesPixels) {
  struct Case {
    const char* name;
    std::uint16_t width;  // twips
    bool vertical, hinted;
    std::int32_t at;  // twips across the line
  };
  const Case cases[] = {
      {"one pixel at 10.25 px fills row 10", 20, false, false, 205},
      {"two pixels at 21.5 px fill rows 20 and 21", 40, false, false, 430},
      {"one pixel across, at 40.75 px", 20, true, false, 815},
      {"hinted 1.6 px line at 60.1 px", 32, false, true, 1202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ShapeBuilder shape(4);
    testsupport::LineSpec line;
    line.width = c.width;
    line.color = {0, 0, 0, 255};
    line.pixelHinting = c.hinted;
    shape.SetStyles(0, 0, shape.AddLine(line));
    if (c.vertical) {
      shape.MoveTo(c.at, 200).LineTo(c.at, 1800);
    } else {
      shape.MoveTo(200, c.at).LineTo(1800, c.at);
    }
    const vectortest::Bytes movie =
        testsupport::MovieOfFrames({{{shape.TagCode(), shape.TagBody(1)}, testsupport::PlaceNewTag(1, 1)}});
    const auto pixels = vectortest::DrawPicture(*vectortest::FirstFrame(movie, DrawTarget::Kind::kPixels), 100);
    const auto vectors = vectortest::DrawPicture(*vectortest::FirstFrame(movie, DrawTarget::Kind::kVectors), 200);
    const vectortest::Difference d = vectortest::Compare(pixels.get(), Halved(vectors.get()).get());
    EXPECT_EQ(d.farPixels, 0);
    EXPECT_LT(d.meanError, 0.5);
  }
}

TEST(VectorDraw, PixelTargetsAreTheDefault) {
  EXPECT_EQ(DrawTarget().kind, DrawTarget::Kind::kPixels);
  EXPECT_EQ(DrawTarget().islandScale, engine::kDefaultIslandScale);
}

}  // namespace
