/*
 * Tests for the engine's raster filters and their helpers: the box blur against an independent
 * reference, each filter kind run through ApplyFilters, the margins filters add, pixel snapping,
 * opaque backgrounds, device-image limits and colour transforms. Most tests build an opaque square
 * with Square, call ApplyFilters with a per-axis stage scale and a frame rectangle, and read
 * single pixels back with At in device coordinates. Pixels are cairo ARGB32 values, premultiplied,
 * with alpha in the top byte.
 */
#include "engine/raster/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using engine::DeviceImage;
using engine::FilterScale;
using engine::PixelRect;

namespace {

// Filter angles are in radians: the cases below show 0 casting a shadow to the right and kPi / 2
// casting it downward.
constexpr double kPi = 3.14159265358979323846;
// The frame runs from -1000 to 3000 on both axes, far beyond every square used here, so tests that
// pass it are never cut to a frame; the tests about cutting pass their own frame instead.
const PixelRect kWholeFrame{-1000, -1000, 4000, 4000};

// An opaque square of one colour on a transparent picture that is exactly
// the square.
DeviceImage Square(const PixelRect& rect, std::uint32_t pixel) {
  // The image is placed at the rectangle's origin, so device pixel (rect.x, rect.y) is the image's
  // first pixel. Pixels are then written straight into surface memory row by row.
  DeviceImage image = engine::CreateDeviceImage(rect);
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) engine::PixelRow(image.surface.get(), y)[x] = pixel;
  // Cairo must be told that its memory was written directly before it reads or draws from this
  // surface.
  cairo_surface_mark_dirty(image.surface.get());
  return image;
}

// Pixel at device (x, y); transparent outside the picture.
std::uint32_t At(const DeviceImage& image, int x, int y) {
  // Converts device coordinates to image coordinates. For example, with an image at (10, 10), x =
  // 9 gives ix = -1, which reads as transparent.
  int ix = x - image.x, iy = y - image.y;
  if (ix < 0 || iy < 0 || ix >= image.Width() || iy >= image.Height()) return 0;
  // Flushing first makes sure any pending cairo drawing is in memory before the raw read.
  cairo_surface_flush(image.surface.get());
  return engine::PixelRow(image.surface.get(), iy)[ix];
}

// These read the premultiplied channels of an ARGB32 pixel; blue is never needed.
int Alpha(std::uint32_t p) { return p >> 24; }
int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }

// Formats a pixel for failure messages as eight uppercase hex digits, for example 0x80402010 as
// "80402010".
std::string Hex(std::uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", p);
  return text;
}

// Reference box blur written independently of the engine's running-integral
// version: every output is the weighted sum of every input, each input
// weighted by how much of its pixel cell lies inside the window.
std::vector<double> ReferenceBoxBlur(const std::vector<double>& in, double width) {
  std::vector<double> out(in.size(), 0.0);
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The window has the given width and is centred on pixel i's centre. With width 3 and i = 5 it
    // spans 4..7, covering pixels 4, 5 and 6 whole. With width 4.5 it spans 3.25..7.75, so pixel 3
    // adds 0.75 / 4.5 of its value.
    double lo = i + 0.5 - width / 2, hi = i + 0.5 + width / 2;
    for (std::size_t j = 0; j < in.size(); ++j) {
      // This is the overlap of the window with cell [j, j + 1); when it is zero or negative the
      // cell lies outside the window.
      double overlap = std::min<double>(hi, j + 1.0) - std::max<double>(lo, static_cast<double>(j));
      // Dividing by the width keeps the weights summing to 1 away from the ends. Past the row's
      // ends nothing is added, just as with transparent pixels.
      if (overlap > 0) out[i] += in[j] * overlap / width;
    }
  }
  return out;
}

}  // namespace

// Each case blurs horizontally only, with a vertical size of 0, for the given number of passes.
// The reference is applied once per pass, and a difference of 1 is allowed for rounding to 0..255.
TEST(BoxBlur, MatchesAReferenceBlurForWidthsAndPasses) {
  struct Case {
    double width;
    int passes;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {4.5, 1}, {5, 3}, {7.25, 2}, {12, 1}};
  const int kSize = 40;
  for (const auto& c : cases) {
    // One row: an opaque white bar from 15 to 24, transparent around it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, 1);
    std::vector<double> row(kSize, 0.0);
    // The bar covers pixels 15..24, ten pixels, written opaque white on the surface and as 1.0 in
    // the reference row.
    for (int x = 15; x < 25; ++x) {
      engine::PixelRow(surface, 0)[x] = 0xFFFFFFFF;
      row[x] = 1.0;
    }
    cairo_surface_mark_dirty(surface);
    engine::BoxBlur(surface, c.width, 0, c.passes);
    for (int p = 0; p < c.passes; ++p) row = ReferenceBoxBlur(row, c.width);
    cairo_surface_flush(surface);
    for (int x = 0; x < kSize; ++x) {
      // The expected alpha is the reference coverage scaled to 255 and rounded.
      int want = static_cast<int>(std::lround(row[x] * 255));
      std::uint32_t got = engine::PixelRow(surface, 0)[x];
      EXPECT_NEAR(Alpha(got), want, 1) << "width " << c.width << " passes " << c.passes << " x " << x;
      // Premultiplied white has red equal to alpha at every coverage, so any blurred white pixel
      // must keep red == alpha.
      EXPECT_EQ(Red(got), Alpha(got)) << "white stays white";
    }
    cairo_surface_destroy(surface);
  }
}

// A single opaque pixel at (2, 2) with a vertical box of 3 and no horizontal blur spreads over
// rows 1..3 at a third each (255 / 3 = 85), and only in column 2.
TEST(BoxBlur, VerticalOnlyLeavesRowsAlone) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 5);
  engine::PixelRow(surface, 2)[2] = 0xFF000000;
  cairo_surface_mark_dirty(surface);
  engine::BoxBlur(surface, 0, 3, 1);
  cairo_surface_flush(surface);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      int want = (x == 2 && y >= 1 && y <= 3) ? 85 : 0;
      EXPECT_NEAR(Alpha(engine::PixelRow(surface, y)[x]), want, 1) << x << "," << y;
    }
  cairo_surface_destroy(surface);
}

// Case values: a blur of 3 grows the picture by 1 and leaves 255 / 9 ≈ 28 at the centre. At scale
// 2 the box is 6 wide: 3 pixels of growth and 255 / 36 ≈ 7. Two passes of 3 give the kernel [1 2 3
// 2 1] / 9 on each axis, so the centre weight is (3/9)² and the alpha is again 28. A blur of 0, or
// 0 passes, changes neither the size nor the pixel.
TEST(BlurFilter, GrowsThePictureByTheBlurAndScalesWithTheStage) {
  struct Case {
    double blur;
    int passes;
    double scale;
    int grownBy;  // pixels on each side
    int centreAlpha;
  } cases[] = {
      {3, 1, 1, 1, 28},    // 1 pixel spread over 3 × 3
      {3, 1, 2, 3, 7},     // at twice the stage size the box is 6 wide
      {3, 2, 1, 2, 28},    // two passes reach twice as far: [1 2 3 2 1]/9 squared
      {0, 1, 1, 0, 255},   // no blur: untouched
      {4, 0, 1, 0, 255},   // quality 0: no passes
  };
  for (const auto& c : cases) {
    engine::BlurFilter blur;
    blur.blurX = blur.blurY = c.blur;
    blur.passes = c.passes;
    DeviceImage out = engine::ApplyFilters({blur}, Square({10, 10, 1, 1}, 0xFFFFFFFF), {c.scale, c.scale}, kWholeFrame);
    ASSERT_TRUE(out.Valid());
    EXPECT_EQ(out.Rect(), (PixelRect{10 - c.grownBy, 10 - c.grownBy, 1 + 2 * c.grownBy, 1 + 2 * c.grownBy}))
        << "blur " << c.blur << " passes " << c.passes << " scale " << c.scale;
    if (c.centreAlpha) {
      EXPECT_NEAR(Alpha(At(out, 10, 10)), c.centreAlpha, 1) << "blur " << c.blur;
    }
  }
}

// The result is cut to the 10 × 10 frame at (40, 40). Pixel (45, 45) lies 45 pixels inside the
// square, well beyond a blur of 20's reach, so it stays pure blue.
TEST(BlurFilter, ResultIsCutToTheFrame) {
  engine::BlurFilter blur;
  blur.blurX = blur.blurY = 20;
  DeviceImage out = engine::ApplyFilters({blur}, Square({0, 0, 100, 100}, 0xFF0000FF), {1, 1}, {40, 40, 10, 10});
  ASSERT_TRUE(out.Valid());
  EXPECT_EQ(out.Rect(), (PixelRect{40, 40, 10, 10}));
  EXPECT_EQ(At(out, 45, 45), 0xFF0000FFu) << "deep inside the square the blur changes nothing";
}

// A 4 × 4 opaque red square at (20, 20); shadows without blur so that the
// expected pixels can be read off directly.
class DropShadow : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kRed = 0xFFFF0000;
  // Applies one filter to the square covering pixels 20..23 on both axes, with the whole frame.
  DeviceImage Shadow(engine::DropShadowFilter f, double scale = 1) {
    return engine::ApplyFilters({f}, Square({20, 20, 4, 4}, kRed), {scale, scale}, kWholeFrame);
  }
  // With no blur and an opaque black colour, shadow pixels come out exactly 0xFF000000. Strength
  // and the flags keep their defaults.
  static engine::DropShadowFilter Hard(double angle, double distance) {
    engine::DropShadowFilter f;
    f.blurX = f.blurY = 0;
    f.angle = angle;
    f.distance = distance;
    f.color = {0, 0, 0, 255};
    return f;
  }
};

// A shadow at distance 5 to the right covers x 25..28, so 27 is shadow and 19, left of the square,
// is clear. At 45° with distance 4 the offset is about (2.83, 2.83), so pixel 25 falls inside the
// shifted square. At scale 2 the distance becomes 10, so the shadow covers x 30..33.
TEST_F(DropShadow, FallsAlongTheAngleByTheDistance) {
  struct Case {
    const char* what;
    double angle, distance, scale;
    int x, y;  // a pixel that must be shadow
    int cx, cy;  // a pixel beside the square that must stay clear
  } cases[] = {
      {"right", 0, 5, 1, 27, 22, 19, 22},
      {"down", kPi / 2, 5, 1, 22, 27, 22, 19},
      {"left", kPi, 5, 1, 16, 22, 25, 22},
      {"down-right at 45°", kPi / 4, 4, 1, 25, 25, 18, 18},
      {"twice the stage scale doubles the distance", 0, 5, 2, 32, 22, 27, 18},
  };
  for (const auto& c : cases) {
    DeviceImage out = Shadow(Hard(c.angle, c.distance), c.scale);
    EXPECT_EQ(At(out, c.x, c.y), 0xFF000000u) << c.what;
    EXPECT_EQ(At(out, c.cx, c.cy), 0u) << c.what;
    // The source is composited over its shadow, so a pixel of the square keeps its red.
    EXPECT_EQ(At(out, 21, 21), kRed) << c.what << ": the object stays on top";
  }
}

// With distance 2 to the right, the shadow covers x 22..25 and only x 24..25 lies beside the
// object. The colour {0, 0, 255, 128} comes out premultiplied as 0x80000080. A strength of 3 with
// a colour alpha of 100 still gives an alpha of 100.
TEST_F(DropShadow, StrengthColourAlphaAndFlags) {
  auto f = Hard(0, 2);
  f.strength = 0.5;
  EXPECT_NEAR(Alpha(At(Shadow(f), 25, 22)), 128, 1) << "half strength";
  f = Hard(0, 2);
  f.color = {0, 0, 255, 128};
  EXPECT_EQ(At(Shadow(f), 25, 22), 0x80000080u) << "colour alpha carries over (premultiplied)";
  f = Hard(0, 2);
  f.strength = 3;
  f.color = {0, 0, 0, 100};
  EXPECT_EQ(Alpha(At(Shadow(f), 25, 22)), 100) << "strength never exceeds full coverage";

  f = Hard(0, 2);
  f.compositeSource = false;  // hide object
  // With the source not composited, x = 20 lies under the object but left of the shadow, so it is
  // empty; x = 23 lies under both, so it shows shadow.
  DeviceImage hidden = Shadow(f);
  EXPECT_EQ(At(hidden, 20, 22), 0u) << "hidden object, no shadow under it here";
  EXPECT_EQ(At(hidden, 23, 22), 0xFF000000u) << "hidden object shows the shadow beneath it";

  f = Hard(0, 2);
  f.knockout = true;
  DeviceImage knocked = Shadow(f);
  EXPECT_EQ(At(knocked, 23, 22), 0u) << "knockout removes the object and the shadow under it";
  EXPECT_EQ(At(knocked, 25, 22), 0xFF000000u) << "knockout keeps the shadow outside the object";
}

// Shifted 2 to the right, the object leaves its left strip, x 20..21, uncovered, and that strip is
// where the inner shadow lands. The rest keeps the object's red.
TEST_F(DropShadow, InnerShadowStaysInsideTheObject) {
  auto f = Hard(0, 2);
  f.inner = true;
  DeviceImage out = Shadow(f);
  EXPECT_EQ(out.Rect(), (PixelRect{20, 20, 4, 4})) << "an inner shadow does not grow the picture";
  EXPECT_EQ(At(out, 20, 22), 0xFF000000u) << "the edge facing away from the light";
  EXPECT_EQ(At(out, 21, 22), 0xFF000000u);
  EXPECT_EQ(At(out, 22, 22), kRed);
  EXPECT_EQ(At(out, 23, 22), kRed);

  f.knockout = true;
  DeviceImage knocked = Shadow(f);
  EXPECT_EQ(At(knocked, 20, 22), 0xFF000000u);
  EXPECT_EQ(At(knocked, 22, 22), 0u) << "knockout leaves only the inner shadow";
}

// Beside the middle of the left edge, at x = 19, the 3 × 3 box spans x 18..20. Only column 20 is
// inside, so coverage is 3 / 9 and alpha and green are both 85. At x = 18 the box spans 17..19 and
// sees nothing.
TEST(GlowFilter, SoftEdgeOutsideAndInside) {
  engine::GlowFilter glow;
  glow.color = {0, 255, 0, 255};
  glow.blurX = glow.blurY = 3;
  glow.strength = 1;
  DeviceImage out = engine::ApplyFilters({glow}, Square({20, 20, 4, 4}, 0xFFFF0000), {1, 1}, kWholeFrame);
  // Beside the middle of an edge a 3 × 3 box sees one column of 3 inside.
  std::uint32_t beside = At(out, 19, 22);
  EXPECT_NEAR(Alpha(beside), 85, 1);
  EXPECT_NEAR(Green(beside), 85, 1);
  EXPECT_EQ(Red(beside), 0);
  EXPECT_EQ(At(out, 18, 22), 0u) << "a box of 3 reaches one pixel";
  EXPECT_EQ(At(out, 22, 22), 0xFFFF0000u);

  // For the inner glow, x = 20 sees column 19 outside. That gives a third of green over red: green
  // 85, red 170, alpha 255.
  glow.inner = true;
  DeviceImage inner = engine::ApplyFilters({glow}, Square({20, 20, 4, 4}, 0xFFFF0000), {1, 1}, kWholeFrame);
  EXPECT_EQ(At(inner, 19, 22), 0u);
  // Inside the edge the box sees one column of 3 outside: a third of green over red.
  std::uint32_t edge = At(inner, 20, 22);
  EXPECT_EQ(Alpha(edge), 255);
  EXPECT_NEAR(Green(edge), 85, 1);
  EXPECT_NEAR(Red(edge), 170, 1);
}

// With no blur, distance 1 and light from the top left, the inner bevel lights the top-left corner
// white and shades the bottom-right corner black. The middle keeps its grey, and nothing appears
// outside the square.
TEST(BevelFilter, LitAndShadedSidesFollowTheAngle) {
  engine::BevelFilter bevel;
  bevel.blurX = bevel.blurY = 0;
  bevel.distance = 1;
  bevel.angle = kPi / 4;  // light from the top left
  bevel.highlightColor = {255, 255, 255, 255};
  bevel.shadowColor = {0, 0, 0, 255};
  bevel.placement = engine::BevelPlacement::kInner;
  DeviceImage out = engine::ApplyFilters({bevel}, Square({20, 20, 6, 6}, 0xFF808080), {1, 1}, kWholeFrame);
  EXPECT_EQ(At(out, 20, 20), 0xFFFFFFFFu) << "top-left corner is lit";
  EXPECT_EQ(At(out, 25, 25), 0xFF000000u) << "bottom-right corner is shaded";
  EXPECT_EQ(At(out, 22, 22), 0xFF808080u) << "the middle is flat";
  EXPECT_EQ(At(out, 19, 19), 0u) << "an inner bevel stays inside";

  // The outer placement leaves the object's own pixels untouched and draws only beside it, here
  // just past the bottom-right corner.
  bevel.placement = engine::BevelPlacement::kOuter;
  DeviceImage outer = engine::ApplyFilters({bevel}, Square({20, 20, 6, 6}, 0xFF808080), {1, 1}, kWholeFrame);
  EXPECT_EQ(At(outer, 20, 20), 0xFF808080u) << "an outer bevel leaves the object alone";
  EXPECT_NE(At(outer, 26, 26), 0u) << "an outer bevel shows beside the object";
}

// The matrix is 4 rows of 5, for red, green, blue and alpha: four coefficients and then an offset
// in 0..255 units, applied to straight colours. In the offset case, premultiplied red 0x40 at
// alpha 0x80 is straight red 127.5; adding 50 gives 177.5, and premultiplying by 128 / 255 gives
// 89, which is 0x59.
TEST(ColorMatrixFilter, WorksOnStraightColours) {
  struct Case {
    const char* what;
    std::vector<float> matrix;
    std::uint32_t in, expected;
  } cases[] = {
      {"identity", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 0x80402010, 0x80402010},
      {"swap red and blue", {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0xFF0A141E, 0xFF1E140A},
      // straight red 127.5 + 50 = 177.5, premultiplied by 128/255 = 89
      {"offset in channel units", {1, 0, 0, 0, 50, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 0x80400000, 0x80590000},
      {"grey from red", {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0xFFC80000, 0xFF646464},
      {"alpha offset shows transparent pixels", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 255}, 0x00000000,
       0xFF000000},
  };
  for (const auto& c : cases) {
    engine::ColorMatrixFilter f;
    std::copy(c.matrix.begin(), c.matrix.end(), f.matrix);
    DeviceImage out = engine::ApplyFilters({f}, Square({0, 0, 1, 1}, c.in), {1, 1}, kWholeFrame);
    std::uint32_t got = At(out, 0, 0);
    // Each byte is compared separately within 1, because converting between straight and
    // premultiplied colour rounds.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 1)
          << c.what << ": got " << Hex(got) << ", want " << Hex(c.expected);
  }
}

// The row holds greys 30, 60 and 90. With the kernel [1 1 1]: the middle gives 180 / 3 = 60, and
// the bias lifts that to 70. A divisor of 0 gives 180. At x = 0 the clamp repeats 30, giving (30 +
// 30 + 60) / 3 = 40. Transparent outside pixels give (0 + 30 + 60) / 3 = 30 instead. When alpha is
// convolved too, it becomes (0 + 255 + 255) / 3 = 170.
TEST(ConvolutionFilter, DivisorBiasEdgesAndAlpha) {
  // A row of three opaque greys 30, 60, 90 convolved with [1 1 1].
  auto row = [] {
    DeviceImage image = engine::CreateDeviceImage({0, 0, 3, 1});
    std::uint32_t* p = engine::PixelRow(image.surface.get(), 0);
    p[0] = 0xFF1E1E1E;
    p[1] = 0xFF3C3C3C;
    p[2] = 0xFF5A5A5A;
    cairo_surface_mark_dirty(image.surface.get());
    return image;
  };
  struct Case {
    const char* what;
    double divisor, bias;
    bool clamp, preserveAlpha;
    engine::Rgba outside;
    int x, expectedGrey, expectedAlpha;
  } cases[] = {
      {"middle: the mean", 3, 0, true, true, {}, 1, 60, 255},
      {"bias adds in channel units", 3, 10, true, true, {}, 1, 70, 255},
      {"divisor 0 counts as 1 (clamped at 255)", 0, 0, true, true, {}, 1, 180, 255},
      {"clamp repeats the edge pixel", 3, 0, true, true, {}, 0, 40, 255},
      {"without clamp the default colour comes in", 3, 0, false, true, {0, 0, 0, 0}, 0, 30, 255},
      {"default colour's alpha convolved when alpha is not kept", 3, 0, false, false, {0, 0, 0, 0}, 0, 30, 170},
  };
  for (const auto& c : cases) {
    engine::ConvolutionFilter f;
    f.columns = 3;
    f.rows = 1;
    f.matrix = {1, 1, 1};
    f.divisor = c.divisor;
    f.bias = c.bias;
    f.clamp = c.clamp;
    f.preserveAlpha = c.preserveAlpha;
    f.defaultColor = c.outside;
    DeviceImage out = engine::ApplyFilters({f}, row(), {1, 1}, kWholeFrame);
    std::uint32_t got = At(out, c.x, 0);
    EXPECT_NEAR(Alpha(got), c.expectedAlpha, 1) << c.what;
    // compare straight colour
    double straight = Alpha(got) ? Red(got) * 255.0 / Alpha(got) : 0;
    EXPECT_NEAR(straight, c.expectedGrey, 2) << c.what << ": " << Hex(got);
  }
}

// A matrix one wider than kMaxConvolutionSide, or a 3 × 3 filter with only 2 entries, leaves both
// the rectangle and the pixels as they were.
TEST(ConvolutionFilter, OversizedOrInconsistentMatricesPassThrough) {
  engine::ConvolutionFilter big;
  big.columns = big.rows = engine::kMaxConvolutionSide + 1;
  big.matrix.assign(static_cast<std::size_t>(big.columns) * big.rows, 1.0f);
  engine::ConvolutionFilter inconsistent;
  inconsistent.columns = 3;
  inconsistent.rows = 3;
  inconsistent.matrix = {1, 2};
  for (const auto& f : {big, inconsistent}) {
    DeviceImage out = engine::ApplyFilters({f}, Square({5, 5, 2, 2}, 0xFF102030), {1, 1}, kWholeFrame);
    EXPECT_EQ(out.Rect(), (PixelRect{5, 5, 2, 2}));
    EXPECT_EQ(At(out, 5, 5), 0xFF102030u);
  }
}

// The horizontal margin is 13 on both sides: the distance of 10, plus the shadow blur's reach of
// 2, plus the blur's reach of 1. The vertical margin is just the shadow's reach of 2, since the
// second blur has blurY 0. At scale 2 every term doubles, giving 20 + 4 + 2.
TEST(FilterGeometry, ExtentAndSourceRect) {
  engine::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 4;  // reach 2 at scale 1
  shadow.distance = 10;
  shadow.angle = 0;
  engine::BlurFilter blur;
  blur.blurX = 2;  // reach 1
  blur.blurY = 0;
  std::vector<engine::Filter> filters{shadow, blur};
  auto m = engine::FilterExtent(filters, {1, 1});
  EXPECT_EQ(m.left, 13);
  EXPECT_EQ(m.right, 13);
  EXPECT_EQ(m.top, 2);
  EXPECT_EQ(m.bottom, 2);
  auto m2 = engine::FilterExtent(filters, {2, 2});
  EXPECT_EQ(m2.left, 20 + 4 + 2);

  // An object far right of the frame can still throw its shadow into it, an
  // object beyond the margins cannot.
  PixelRect frame{0, 0, 100, 100};
  // The frame's right edge plus the 13-pixel margin ends at 113. Only the object's x 105..112 can
  // reach the frame, hence a width of 8; an object starting at 120 gives an empty rectangle.
  EXPECT_EQ(engine::FilterSourceRect(filters, {1, 1}, {105, 10, 50, 10}, frame), (PixelRect{105, 10, 8, 10}));
  EXPECT_TRUE(engine::FilterSourceRect(filters, {1, 1}, {120, 10, 50, 10}, frame).Empty());

  engine::DropShadowFilter inner = shadow;
  inner.inner = true;
  auto none = engine::FilterExtent({inner}, {1, 1});
  EXPECT_EQ(none.left + none.right + none.top + none.bottom, 0) << "inner shadows do not spread";
}

// The colour matrix's third row is just the offset 255, so blue becomes 255 everywhere. The black
// shadow turns 0xFF0000FF and the red square 0xFFFF00FF. Pixel x = 5 is past the square (0..3) but
// within the shadow (3..6).
TEST(FilterChain, LaterFiltersSeeEarlierResults) {
  // A hard shadow, then a colour matrix that turns black into blue: the
  // shadow must come out blue, the red object untouched by the matrix
  // except as the matrix says (blue = red channel here).
  engine::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 0;
  shadow.distance = 3;
  shadow.angle = 0;
  engine::ColorMatrixFilter toBlue;
  float m[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1, 0};
  std::copy(m, m + 20, toBlue.matrix);
  DeviceImage out = engine::ApplyFilters({shadow, toBlue}, Square({0, 0, 4, 4}, 0xFFFF0000), {1, 1}, kWholeFrame);
  EXPECT_EQ(At(out, 5, 1), 0xFF0000FFu);
  EXPECT_EQ(At(out, 1, 1), 0xFFFF00FFu);
}

// Only tx and ty change, shown rounding to the nearest integer: 10.4 to 10, -3.6 to -4, and 2.5 to
// 3.
TEST(PixelSnap, RoundsOnlyTheTranslation) {
  engine::Matrix m{1.5, 0.25, -0.25, 2, 10.4, -3.6};
  engine::Matrix s = engine::PixelSnapped(m);
  EXPECT_EQ(s.a, 1.5);
  EXPECT_EQ(s.b, 0.25);
  EXPECT_EQ(s.c, -0.25);
  EXPECT_EQ(s.d, 2);
  EXPECT_EQ(s.tx, 10);
  EXPECT_EQ(s.ty, -4);
  EXPECT_EQ(engine::PixelSnapped({1, 0, 0, 1, 2.5, -2.5}).tx, 3);
}

// The fill lands on device pixels x 1..3, y 2..3 despite the cairo scale of 5, and it is fully
// opaque even though the colour's alpha is 10.
TEST(OpaqueBackground, FillsTheBoundsOpaquely) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 6);
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, 5, 5);
  engine::DrawOpaqueBackground(cr, {1, 2, 3, 2}, {255, 0, 0, 10});
  cairo_destroy(cr);
  cairo_surface_flush(target);
  EXPECT_EQ(engine::PixelRow(target, 2)[1], 0xFFFF0000u);
  EXPECT_EQ(engine::PixelRow(target, 3)[3], 0xFFFF0000u);
  EXPECT_EQ(engine::PixelRow(target, 4)[1], 0u);
  EXPECT_EQ(engine::PixelRow(target, 2)[4], 0u);
  cairo_surface_destroy(target);
}

// A zero-width rectangle and a 100000 × 100000 one are both refused, while a negative origin is
// accepted. Filtering an invalid image gives an invalid image.
TEST(DeviceImages, RefuseEmptyAndOversizedRectangles) {
  EXPECT_FALSE(engine::CreateDeviceImage({0, 0, 0, 5}).Valid());
  EXPECT_FALSE(engine::CreateDeviceImage({0, 0, 100000, 100000}).Valid());
  EXPECT_TRUE(engine::CreateDeviceImage({-5, -5, 10, 10}).Valid());
  EXPECT_FALSE(engine::ApplyFilters({engine::BlurFilter{}}, DeviceImage{}, {1, 1}, kWholeFrame).Valid());
}

// The transform holds red, green, blue and alpha multipliers, where 256 means 1, then the four
// adds. Adding 255 red to black at alpha 0x80 gives straight red 255, premultiplied to 0x80. A
// pixel of alpha 0 stays invisible unless alpha itself is added.
TEST(ColorTransformOnPictures, WorksOnStraightColoursAndKeepsTransparency) {
  struct Case {
    const char* what;
    engine::ColorTransform cx;
    std::uint32_t in, expected;
  } cases[] = {
      {"identity", {}, 0x80402010, 0x80402010},
      {"red added to half-transparent black", {256, 256, 256, 256, 255, 0, 0, 0}, 0x80000000, 0x80800000},
      {"colour added to transparent pixels stays invisible", {256, 256, 256, 256, 255, 0, 0, 0}, 0, 0},
      {"alpha halved", {256, 256, 256, 128, 0, 0, 0, 0}, 0xFFFF0000, 0x80800000},
      {"alpha added shows transparent pixels", {256, 256, 256, 256, 0, 0, 255, 255}, 0, 0xFF0000FF},
  };
  for (const auto& c : cases) {
    DeviceImage image = Square({0, 0, 2, 1}, c.in);
    engine::ApplyColorTransform(image, c.cx);
    for (int x = 0; x < 2; ++x) {
      std::uint32_t got = At(image, x, 0);
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 1)
            << c.what << ": got " << Hex(got) << ", want " << Hex(c.expected);
    }
  }
}

// The object covers x 80..89, and its shadow lands on 110..119 inside the frame 100..149. So 115
// is shadow and 125 is clear.
TEST(DropShadowClipping, ShadowOfAnObjectBesideTheFrameFallsIntoIt) {
  // The object lies left of the frame; its shadow, 30 pixels to the right,
  // lands inside. Only the frame's part is computed, and it must be there.
  engine::DropShadowFilter f;
  f.blurX = f.blurY = 0;
  f.angle = 0;
  f.distance = 30;
  PixelRect frame{100, 0, 50, 50};
  DeviceImage out = engine::ApplyFilters({f}, Square({80, 10, 10, 10}, 0xFFFF0000), {1, 1}, frame);
  ASSERT_TRUE(out.Valid());
  EXPECT_TRUE(frame.Intersect(out.Rect()) == out.Rect()) << "nothing outside the frame is allocated";
  EXPECT_EQ(At(out, 115, 15), 0xFF000000u);
  EXPECT_EQ(At(out, 125, 15), 0u);
}

// Three of the widest, most-passed blurs at scale 4 must ask for a margin of exactly twice
// kMaxFilterReachPixels.
TEST(FilterLimits, HugeBlursStayWithinTheReachLimit) {
  engine::BlurFilter blur;
  blur.blurX = blur.blurY = engine::kMaxBlurStagePixels;
  blur.passes = engine::kMaxFilterPasses;
  std::vector<engine::Filter> chain(3, blur);
  auto m = engine::FilterExtent(chain, {4, 4});
  EXPECT_EQ(m.left, 2 * engine::kMaxFilterReachPixels) << "a chain of the widest blurs asks for a capped margin";

  // A glow at every maximum, on a 20 × 20 square, fills the 40 × 40 frame exactly. It still shows
  // at (30, 30), ten pixels beyond the square.
  engine::GlowFilter glow;
  glow.blurX = glow.blurY = engine::kMaxBlurStagePixels;
  glow.passes = engine::kMaxFilterPasses;
  glow.strength = 255;
  DeviceImage out = engine::ApplyFilters({glow}, Square({0, 0, 20, 20}, 0xFFFFFFFF), {1, 1}, {0, 0, 40, 40});
  ASSERT_TRUE(out.Valid());
  EXPECT_EQ(out.Rect(), (PixelRect{0, 0, 40, 40}));
  EXPECT_GT(Alpha(At(out, 30, 30)), 0) << "the glow still shows beside the object";
}
