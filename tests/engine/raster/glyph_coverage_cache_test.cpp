// Glyphs composited from kept coverage masks must give the pixels of a fill
// at the position rounded to the mask's sub-pixel step, whether the mask
// was just made, reused or made again after it was dropped; and where a
// mask cannot stand for the fill, nothing is drawn through it.
#include "engine/raster/glyph_coverage_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/raster/shape_path_cache.h"
#include "engine/raster/shape_renderer.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_shapes.h"

using engine::BitReader;
using engine::Matrix;
using testsupport::Bytes;
using testsupport::ShapeBuilder;

namespace {

engine::Shape Parse(const ShapeBuilder& builder) {
  const Bytes bytes = builder.GlyphShape();
  BitReader in(bytes.data(), bytes.size());
  return engine::ParseGlyphShape(in);
}

// An "O" in EM units: a round outer contour and a hole, both of curves, so
// that every edge is antialiased at some angle.
engine::Shape RingGlyph() {
  ShapeBuilder b(1);
  const int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
  b.SetStyles(std::nullopt, fill, std::nullopt)
      .MoveTo(100, -500)
      .CurveTo(100, -900, 500, -900)
      .CurveTo(900, -900, 900, -500)
      .CurveTo(900, -100, 500, -100)
      .CurveTo(100, -100, 100, -500)
      .MoveTo(300, -500)
      .CurveTo(300, -300, 500, -300)
      .CurveTo(700, -300, 700, -500)
      .CurveTo(700, -700, 500, -700)
      .CurveTo(300, -700, 300, -500);
  return Parse(b);
}

// Shapes a glyph's records cannot make, drawn as coverage all the same:
// two overlapping rectangles in fills of their own, or one with an outline.
engine::Shape StyledShape(bool twoFills) {
  ShapeBuilder b(1);
  const int first = b.AddFill(testsupport::SolidFill(0, 0, 0));
  const int second = b.AddFill(testsupport::SolidFill(0, 0, 0));
  const int line = b.AddLine(testsupport::LineSpec{});
  b.SetStyles(std::nullopt, first, twoFills ? std::optional<int>() : line).Rectangle(0, -800, 600, 0);
  if (twoFills) b.SetStyles(std::nullopt, second, std::nullopt).Rectangle(300, -800, 900, 0);
  const Bytes bytes = b.TagBody(1);
  BitReader in(bytes.data() + 2, bytes.size() - 2);  // after the character id
  return engine::ParseDefineShape(b.TagCode(), in);
}

constexpr int kSize = 64;

// A white canvas.
struct Image {
  cairo_t* cr() const { return canvas->cr(); }
  std::vector<std::uint8_t> Bytes() const {
    cairo_surface_flush(canvas->surface());
    const unsigned char* data = cairo_image_surface_get_data(canvas->surface());
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(canvas->surface())) * kSize};
  }
  std::unique_ptr<testsupport::Canvas> canvas = std::make_unique<testsupport::Canvas>(kSize, kSize);
};

int LargestDifference(const Image& a, const Image& b) {
  const std::vector<std::uint8_t> x = a.Bytes(), y = b.Bytes();
  int largest = 0;
  for (std::size_t i = 0; i < x.size(); ++i) largest = std::max(largest, std::abs(int(x[i]) - int(y[i])));
  return largest;
}

// The glyph's origin rounded to the cache's sub-pixel steps.
Matrix Snapped(Matrix m) {
  m.tx = std::round(m.tx * engine::kGlyphSubpixelSteps) / engine::kGlyphSubpixelSteps;
  m.ty = std::round(m.ty * engine::kGlyphSubpixelSteps) / engine::kGlyphSubpixelSteps;
  return m;
}

void SetTextColour(cairo_t* cr) { cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 0.7); }

// A translucent colour on white, as the cache paints it and as a fill does.
Image ThroughCache(engine::GlyphCoverageCache& cache, const engine::Shape& glyph, const Matrix& m,
                   engine::ShapePathCache* paths = nullptr) {
  Image image;
  SetTextColour(image.cr());
  EXPECT_TRUE(cache.Paint(image.cr(), glyph, m, paths));
  return image;
}

Image Filled(const engine::Shape& glyph, const Matrix& m) {
  Image image;
  SetTextColour(image.cr());
  engine::DrawShapeCoverage(image.cr(), glyph, m, nullptr);
  return image;
}

// One EM unit is `scale` device pixels.
Matrix Place(double scale, double x, double y) { return Matrix{scale, 0, 0, scale, x, y}; }

}  // namespace

TEST(GlyphCoverageCache, MasksGiveTheFillAtTheRoundedPosition) {
  struct Case {
    const char* what;
    Matrix m;
  } cases[] = {
      {"whole pixels", Place(0.03, 10, 40)},
      {"fractions on both axes", Place(0.03, 10.3, 40.71)},
      {"just below a whole pixel", Place(0.0237, 5.97, 30.999)},
      {"mirrored across", Matrix{-0.03, 0, 0, 0.03, 44.47, 40.5}},
      {"upside down, wider than tall", Matrix{0.045, 0, 0, -0.02, 8.125, 5.53}},
  };
  const engine::Shape glyph = RingGlyph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::GlyphCoverageCache cache;
    engine::ShapePathCache paths;
    const std::vector<std::uint8_t> expected = Filled(glyph, Snapped(c.m)).Bytes();
    const Image masked = ThroughCache(cache, glyph, c.m, &paths);
    EXPECT_EQ(cache.MaskCount(), 1u);
    EXPECT_TRUE(masked.Bytes() == expected) << "largest difference "
                                            << LargestDifference(masked, Filled(glyph, Snapped(c.m)));
    const Image reused = ThroughCache(cache, glyph, c.m, &paths);
    EXPECT_EQ(cache.MaskCount(), 1u);
    EXPECT_TRUE(reused.Bytes() == expected);
    // Against the fill at the exact position: edges move by 1/512 pixel
    // at most, which can move them past one of the rasteriser's sample
    // rows at worst.
    EXPECT_LE(LargestDifference(reused, Filled(glyph, c.m)), 17);
  }
}

TEST(GlyphCoverageCache, PositionsAndScalesKeepMasksOfTheirOwn) {
  engine::GlyphCoverageCache cache;
  const engine::Shape glyph = RingGlyph();
  const Matrix placements[] = {Place(0.03, 10, 40), Place(0.03, 10 + 1.0 / 16, 40), Place(0.03, 30, 20),
                               Place(0.031, 10, 40), Place(0.03, 10, 40 + 3.0 / 16)};
  for (int pass = 0; pass < 3; ++pass)
    for (const Matrix& m : placements) EXPECT_TRUE(ThroughCache(cache, glyph, m).Bytes() == Filled(glyph, Snapped(m)).Bytes());
  // The third placement is the first moved by whole pixels: the same mask.
  EXPECT_EQ(cache.MaskCount(), 4u);
}

// Enough keys to make the index grow several times, with glyphs, scales
// and positions that differ in their last bits only: each finds its own
// mask again, and only its own.
TEST(GlyphCoverageCache, ManyKeysFindTheirOwnMasks) {
  engine::GlyphCoverageCache cache;
  const std::vector<engine::Shape> glyphs(3, RingGlyph());
  std::vector<std::pair<const engine::Shape*, Matrix>> placements;
  for (const engine::Shape& glyph : glyphs)
    for (int scale = 0; scale < 12; ++scale)
      for (int step = 0; step < 8; ++step)
        placements.emplace_back(&glyph, Place(0.03 + scale * 1e-9, 10 + step / 256.0, 40 + (step % 3) / 256.0));
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [glyph, m] : placements)
      ASSERT_TRUE(ThroughCache(cache, *glyph, m).Bytes() == Filled(*glyph, Snapped(m)).Bytes());
    EXPECT_EQ(cache.MaskCount(), placements.size()) << "pass " << pass;
  }
}

TEST(GlyphCoverageCache, LeavesToTheFillWhatAMaskCannotStandFor) {
  const engine::Shape ring = RingGlyph(), twoFills = StyledShape(true), outlined = StyledShape(false);
  struct Case {
    const char* what;
    const engine::Shape* glyph;
    Matrix m;
    std::function<cairo_t*(cairo_t* canvas)> prepare;  // the context drawn into
  } cases[] = {
      {"rotated", &ring, Matrix{0.02, 0.02, -0.02, 0.02, 30, 30}, nullptr},
      {"skewed", &ring, Matrix{0.03, 0, 0.01, 0.03, 10, 40}, nullptr},
      {"scaled user space", &ring, Place(0.015, 5, 20), [](cairo_t* cr) { cairo_scale(cr, 2, 2); return cr; }},
      {"aliased drawing", &ring, Place(0.03, 10, 40),
       [](cairo_t* cr) { cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); return cr; }},
      {"larger than a mask", &ring, Place(0.5, -100, 300), nullptr},
      {"two fills", &twoFills, Place(0.03, 10, 40), nullptr},
      {"an outline", &outlined, Place(0.03, 10, 40), nullptr},
      {"no area at all", nullptr, Place(0.03, 10, 40), nullptr},
      {"a vector target", &ring, Place(0.03, 10, 40),
       [](cairo_t*) { return cairo_create(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)); }},
  };
  const engine::Shape empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::GlyphCoverageCache cache;
    Image image;
    cairo_t* cr = c.prepare ? c.prepare(image.cr()) : image.cr();
    const std::vector<std::uint8_t> before = image.Bytes();
    for (int time = 0; time < 3; ++time) EXPECT_FALSE(cache.Paint(cr, c.glyph ? *c.glyph : empty, c.m, nullptr));
    EXPECT_TRUE(image.Bytes() == before) << "nothing painted";
    EXPECT_EQ(cache.Bytes(), 0u);
    if (cr != image.cr()) {
      cairo_surface_destroy(cairo_get_target(cr));
      cairo_destroy(cr);
    }
  }
}

// Under a clip the fill rounds its coverage otherwise than a mask does,
// by a level or two; a mask gives the same pixels every time.
TEST(GlyphCoverageCache, ClipsAndGroupsApplyAsToTheFill) {
  const engine::Shape glyph = RingGlyph();
  const Matrix m = Place(0.03, 10.4, 40.2);
  auto draw = [&](const std::function<void(cairo_t*)>& paint) {
    Image image;
    cairo_t* cr = image.cr();
    cairo_rectangle(cr, 0, 0, 27.5, kSize);
    cairo_clip(cr);
    cairo_push_group(cr);
    SetTextColour(cr);
    paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.8);
    return image;
  };
  const Image filled = draw([&](cairo_t* cr) { engine::DrawShapeCoverage(cr, glyph, Snapped(m), nullptr); });
  engine::GlyphCoverageCache cache;
  const Image first = draw([&](cairo_t* cr) { EXPECT_TRUE(cache.Paint(cr, glyph, m, nullptr)); });
  EXPECT_LE(LargestDifference(first, filled), 2);
  EXPECT_EQ(filled.canvas->Pixel(34, 25), 0xFFFFFFFFu) << "the clip holds";
  EXPECT_EQ(first.canvas->Pixel(34, 25), 0xFFFFFFFFu) << "the clip holds";
  EXPECT_NE(first.canvas->Pixel(15, 25), 0xFFFFFFFFu) << "the glyph shows";
  const Image again = draw([&](cairo_t* cr) { EXPECT_TRUE(cache.Paint(cr, glyph, m, nullptr)); });
  EXPECT_TRUE(again.Bytes() == first.Bytes());
  EXPECT_EQ(cache.MaskCount(), 1u);
}

TEST(GlyphCoverageCache, KeepsItsBytesWithinItsLimit) {
  const engine::Shape glyph = RingGlyph();
  constexpr std::size_t kLimit = 2500;  // a few masks of this glyph
  engine::GlyphCoverageCache cache(kLimit);
  for (int pass = 0; pass < 2; ++pass) {
    for (int step = 0; step < 16; ++step) {
      const Matrix m = Place(0.03, 10 + step / 16.0, 40);
      for (int time = 0; time < 2; ++time)
        EXPECT_TRUE(ThroughCache(cache, glyph, m).Bytes() == Filled(glyph, Snapped(m)).Bytes()) << step;
      EXPECT_LE(cache.Bytes(), kLimit);
    }
  }
  EXPECT_GE(cache.MaskCount(), 1u);
  EXPECT_LT(cache.MaskCount(), 16u);
}

// Threads drawing the same glyphs share one cache while it keeps dropping
// masks: every picture still comes out right.
TEST(GlyphCoverageCache, ThreadsShareOneCache) {
  const engine::Shape glyph = RingGlyph();
  engine::GlyphCoverageCache cache(3000);
  engine::ShapePathCache paths;
  std::vector<std::vector<std::uint8_t>> expected;
  for (int step = 0; step < 8; ++step) expected.push_back(Filled(glyph, Snapped(Place(0.03, 10 + step / 8.0, 40))).Bytes());
  auto work = [&](int seed, int& wrong) {
    for (int i = 0; i < 100; ++i) {
      const int step = (i * 3 + seed) % 8;
      const Image image = ThroughCache(cache, glyph, Place(0.03, 10 + step / 8.0, 40), &paths);
      if (image.Bytes() != expected[static_cast<std::size_t>(step)]) ++wrong;
    }
  };
  int wrongA = 0, wrongB = 0;
  std::thread a(work, 0, std::ref(wrongA)), b(work, 5, std::ref(wrongB));
  a.join();
  b.join();
  EXPECT_EQ(wrongA + wrongB, 0);
  EXPECT_LE(cache.Bytes(), 3000u);
}

// A text's glyphs through one GlyphPainter give the picture of each glyph
// drawn on its own by DrawGlyphCoverage: masked glyphs, rotated ones and
// shapes that must be filled (Cairo drawing between masks), colours
// changing between them, under a clip.
TEST(GlyphPainter, PaintsWhatEachGlyphDrawnAloneWould) {
  const engine::Shape ring = RingGlyph(), styled = StyledShape(true);
  struct Glyph {
    const engine::Shape* shape;
    Matrix m;
    double red;  // the colour changes with it
  };
  const std::vector<Glyph> glyphs = {
      {&ring, Place(0.02, 3.3, 20.1), 0.1},   {&ring, Place(0.02, 15.7, 20.1), 0.1},
      {&ring, Matrix{0.014, 0.014, -0.014, 0.014, 30, 25}, 0.6},  // rotated: filled
      {&styled, Place(0.02, 40.25, 30.5), 0.6},                   // two fills: filled
      {&ring, Place(0.03, 44.1, 50.9), 0.9},  {&ring, Place(0.02, 3.3, 20.1), 0.9},
      {&ring, Place(0.025, 60.2, 62.7), 0.2},  // partly outside the clip and the canvas
  };
  engine::GlyphCoverageCache cache;
  auto draw = [&](bool painter) {
    Image image;
    cairo_t* cr = image.cr();
    cairo_rectangle(cr, 0, 0, 62, 60);
    cairo_clip(cr);
    std::unique_ptr<engine::GlyphPainter> shared;
    if (painter) shared = std::make_unique<engine::GlyphPainter>(cr, &cache, nullptr);
    for (const Glyph& glyph : glyphs) {
      if (!shared) {
        cairo_set_source_rgba(cr, glyph.red, 0.3, 0.8, 0.7);
        engine::DrawGlyphCoverage(cr, *glyph.shape, glyph.m, nullptr, &cache);
        continue;
      }
      shared->SetSourceRgba(glyph.red, 0.3, 0.8, 0.7);
      shared->Paint(*glyph.shape, glyph.m);
    }
    shared.reset();
    return image;
  };
  const Image alone = draw(false), together = draw(true);
  EXPECT_TRUE(alone.Bytes() == together.Bytes()) << "largest difference " << LargestDifference(alone, together);
  // Not a picture of nothing.
  EXPECT_GT(LargestDifference(alone, Image{}), 100);
}
