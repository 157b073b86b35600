#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "engine/parse/shape.h"
#include "engine/raster/shape_renderer.h"
#include "engine/raster/stroke_style.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_shapes.h"

namespace {

using engine::Rgba;
using testsupport::Bytes;
using testsupport::ShapeBuilder;
using testsupport::SolidFill;

constexpr int kPx = 20;  // twips per pixel

using testsupport::Canvas;

const engine::Matrix kTwipsToPixels{1.0 / kPx, 0, 0, 1.0 / kPx, 0, 0};

engine::Shape Parse(const ShapeBuilder& b) {
  const Bytes body = b.TagBody(1);
  engine::BitReader in(body.data(), body.size());
  in.U16();
  return engine::ParseDefineShape(b.TagCode(), in);
}

engine::MorphShape ParseMorph(const testsupport::MorphShapeBuilder& b) {
  const Bytes body = b.TagBody(1);
  engine::BitReader in(body.data(), body.size());
  in.U16();
  return engine::ParseDefineMorphShape(b.TagCode(), in);
}

void Draw(Canvas& canvas, const engine::Shape& shape, const engine::Matrix& m = kTwipsToPixels,
          const engine::ColorTransform& cx = {}, const engine::BitmapLookup& bitmaps = {}) {
  engine::DrawShape(canvas.cr(), shape, m, cx, bitmaps);
}

// Channel-wise closeness.
::testing::AssertionResult Near(testsupport::Color pixel, Rgba expected, int tolerance) {
  const Rgba actual{pixel.r, pixel.g, pixel.b, pixel.a};
  const int d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                          std::abs(actual.b - expected.b), std::abs(actual.a - expected.a)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int{actual.r} << "," << int{actual.g} << "," << int{actual.b}
                                       << "," << int{actual.a} << ") want (" << int{expected.r} << ","
                                       << int{expected.g} << "," << int{expected.b} << "," << int{expected.a}
                                       << ") ±" << tolerance;
}

Rgba Interpolated(Rgba a, Rgba b, double t) {
  auto mix = [t](int u, int v) { return static_cast<std::uint8_t>(std::lround(u + (v - u) * t)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// Two same-direction squares, one inside the other.
ShapeBuilder NestedSquares(int version) {
  ShapeBuilder b(version);
  const int fill = b.AddFill(SolidFill(255, 0, 0));
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, 0, 20 * kPx, 20 * kPx);
  b.Rectangle(5 * kPx, 5 * kPx, 15 * kPx, 15 * kPx);
  return b;
}

TEST(ShapeRender, FillRuleEvenOddUnlessShape4AsksForNonZero) {
  struct Case {
    int version;
    bool nonZero;
    Rgba centre;
  };
  for (const Case& c : {Case{3, false, kWhite}, Case{4, false, kWhite}, Case{4, true, kRed}}) {
    ShapeBuilder b = NestedSquares(c.version);
    b.nonZeroWinding = c.nonZero;
    Canvas canvas(24, 24);
    Draw(canvas, Parse(b));
    EXPECT_TRUE(Near(canvas.At(10, 10), c.centre, 0)) << "version " << c.version << " nonzero " << c.nonZero;
    EXPECT_TRUE(Near(canvas.At(2, 2), kRed, 0));
    EXPECT_TRUE(Near(canvas.At(22, 22), kWhite, 0));
  }
}

// A square split by a shared edge at x = 10.5 px: the left half is fill 1
// (the shared edge has it on its left, as fill style 0), the right half
// fill 2. The shared edge is walked once, downwards.
ShapeBuilder SplitSquare(Rgba left, Rgba right) {
  ShapeBuilder b(3);
  const int l = b.AddFill(SolidFill(left.r, left.g, left.b, left.a));
  const int r = b.AddFill(SolidFill(right.r, right.g, right.b, right.a));
  const int mid = 10 * kPx + kPx / 2;
  // Walked downwards, the shared edge has the west half on its right
  // (fill style 1) and the east half on its left (fill style 0).
  b.SetStyles(r, l, std::nullopt).MoveTo(mid, 0).LineTo(mid, 20 * kPx);
  // Left half outline without the shared edge: fill on the right of
  // clockwise walking.
  b.SetStyles(0, l, std::nullopt).LineTo(0, 20 * kPx).LineTo(0, 0).LineTo(mid, 0);
  // Right half outline, counter-clockwise: the fill is on its left.
  b.SetStyles(r, 0, std::nullopt).MoveTo(mid, 20 * kPx).LineTo(20 * kPx, 20 * kPx).LineTo(20 * kPx, 0).LineTo(mid, 0);
  return b;
}

TEST(ShapeRender, FillsSharingAnEdgeChainBothWaysWithoutASeam) {
  {
    Canvas canvas(21, 21);
    Draw(canvas, Parse(SplitSquare(kRed, kBlue)));
    EXPECT_TRUE(Near(canvas.At(5, 10), kRed, 0));
    EXPECT_TRUE(Near(canvas.At(15, 10), kBlue, 0));
    // The pixel the edge cuts in half: half red, half blue, fully opaque.
    EXPECT_TRUE(Near(canvas.At(10, 10), Rgba{128, 0, 127, 255}, 3));
  }
  {
    const Rgba green{0, 160, 0, 255};
    Canvas canvas(21, 21);
    Draw(canvas, Parse(SplitSquare(green, green)));
    for (int y = 1; y < 19; ++y) EXPECT_TRUE(Near(canvas.At(10, y), green, 0)) << "row " << y;
  }
  {
    // Translucent fills meeting at an edge add up to the same alpha as
    // their interiors, no darker or lighter line between them.
    const Rgba half{0, 0, 0, 128};
    Canvas canvas(21, 21, false);
    Draw(canvas, Parse(SplitSquare(half, half)));
    EXPECT_NEAR(canvas.At(10, 10).a, 128, 1);
    EXPECT_NEAR(canvas.At(5, 10).a, 128, 1);
  }
}

TEST(ShapeRender, ShapeOutsideTheEdgesStaysUntouched) {
  Canvas canvas(30, 30);
  Draw(canvas, Parse(SplitSquare(kRed, kBlue)));
  EXPECT_TRUE(Near(canvas.At(25, 25), kWhite, 0));
  EXPECT_TRUE(Near(canvas.At(22, 5), kWhite, 0));
}

// A 100 px wide gradient box from x = 0 to 100 px, drawn over 200 px.
ShapeBuilder GradientBar(std::uint8_t type, std::uint8_t spread, std::uint8_t interpolation,
                         std::vector<testsupport::Stop> stops, double focal = 0) {
  ShapeBuilder b(3);
  const int fill =
      b.AddFill(testsupport::GradientFill(type, testsupport::GradientBox(0, 0, 100 * kPx, 100 * kPx), std::move(stops),
                                          spread, interpolation, focal));
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, 0, 200 * kPx, 100 * kPx);
  return b;
}

const std::vector<testsupport::Stop> kRedToBlue{{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};

TEST(ShapeRender, LinearGradientEndsMiddleAndSpreadModes) {
  struct Case {
    const char* name;
    std::uint8_t spread;
    int x;
    Rgba expected;
    int tolerance;
  };
  const Rgba mid{128, 0, 128, 255};
  const Case cases[] = {
      {"start", 0, 0, kRed, 4},
      {"middle", 0, 50, mid, 4},
      {"end", 0, 99, kBlue, 4},
      {"pad beyond", 0, 150, kBlue, 0},
      {"pad far beyond", 0, 199, kBlue, 0},
      {"repeat restarts", 2, 100, kRed, 4},
      {"repeat middle", 2, 150, mid, 4},
      {"reflect mirrors", 1, 101, kBlue, 6},
      {"reflect back to start", 1, 199, kRed, 6},
      {"reflect middle", 1, 150, mid, 4},
  };
  for (const Case& c : cases) {
    Canvas canvas(200, 100);
    Draw(canvas, Parse(GradientBar(0x10, c.spread, 0, kRedToBlue)));
    EXPECT_TRUE(Near(canvas.At(c.x, 50), c.expected, c.tolerance)) << c.name;
  }
}

TEST(ShapeRender, RadialAndFocalGradients) {
  struct Case {
    const char* name;
    std::uint8_t type;
    double focal;
    int x, y;
    Rgba expected;
    int tolerance;
  };
  const Case cases[] = {
      {"radial centre", 0x12, 0, 50, 50, kRed, 6},
      {"radial half radius", 0x12, 0, 75, 50, Rgba{128, 0, 128, 255}, 6},
      {"radial outside pads", 0x12, 0, 150, 50, kBlue, 0},
      {"focal point has the first colour", 0x13, 0.5, 75, 50, kRed, 8},
      {"focal centre is already mixed", 0x13, 0.5, 50, 50, Rgba{170, 0, 85, 255}, 12},
  };
  for (const Case& c : cases) {
    Canvas canvas(200, 100);
    Draw(canvas, Parse(GradientBar(c.type, 0, 0, kRedToBlue, c.focal)));
    EXPECT_TRUE(Near(canvas.At(c.x, c.y), c.expected, c.tolerance)) << c.name;
  }
}

// Stops are used in stored order: a position blends the first stop at or
// beyond it with the stop stored before that one; beyond every stop the
// last stored stop's colour shows.
TEST(ShapeRender, GradientStopsOutOfOrderOrRepeatedFollowStoredOrder) {
  const Rgba cyan{0, 255, 255, 255}, magenta{255, 0, 255, 255}, yellow{255, 255, 0, 255};
  const std::vector<testsupport::Stop> unordered{{31, {255, 0, 0, 255}},  {80, {0, 255, 0, 255}},
                                                 {50, {0, 255, 255, 255}}, {100, {255, 0, 255, 255}},
                                                 {200, {0, 0, 255, 255}}, {150, {255, 255, 0, 255}}};
  const std::vector<testsupport::Stop> repeated{
      {0, {255, 0, 0, 255}}, {0, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}, {255, {255, 255, 0, 255}}};
  struct Case {
    const char* name;
    const std::vector<testsupport::Stop>* stops;
    int x;  // pixel x: ramp position ≈ x · 255 / 100
    Rgba expected;
    int tolerance;
  };
  const Case cases[] = {
      {"before the first stop", &unordered, 5, kRed, 0},
      {"between cyan and magenta", &unordered, 35, Interpolated(cyan, magenta, (35.5 * 2.55 - 50) / 50), 6},
      {"beyond the last ratio: the last stop", &unordered, 90, yellow, 0},
      {"repeated ratio at the start: the first", &repeated, 0, Rgba{0, 255, 0, 255}, 8},
      {"repeated ratio at the end: the first of them", &repeated, 150, kBlue, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas(200, 100);
    Draw(canvas, Parse(GradientBar(0x10, 0, 0, *c.stops)));
    EXPECT_TRUE(Near(canvas.At(c.x, 50), c.expected, c.tolerance)) << c.name;
  }
}

TEST(ShapeRender, LinearRgbInterpolationIsBrighterInTheMiddle) {
  const std::vector<testsupport::Stop> blackToWhite{{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  Canvas rgb(200, 100), linear(200, 100);
  Draw(rgb, Parse(GradientBar(0x10, 0, 0, blackToWhite)));
  Draw(linear, Parse(GradientBar(0x10, 0, 1, blackToWhite)));
  EXPECT_NEAR(rgb.At(50, 50).g, 128, 4);
  // Half intensity in linear light is sRGB 188.
  EXPECT_NEAR(linear.At(50, 50).g, 188, 4);
  // The ends keep the stop colours (sRGB of 0.5 % linear light is 16).
  EXPECT_NEAR(linear.At(0, 50).g, 12, 12);
  EXPECT_NEAR(linear.At(99, 50).g, 255, 4);
}

TEST(ShapeRender, ColorTransformAppliesToGradientStopsWithClamping) {
  engine::ColorTransform cx;
  cx.rMult = 0;    // red removed
  cx.gAdd = 300;   // green clamps at 255
  cx.bMult = 512;  // blue doubled, clamps
  Canvas canvas(200, 100);
  Draw(canvas, Parse(GradientBar(0x10, 0, 0, {{0, {255, 0, 0, 255}}, {255, {0, 0, 200, 255}}})), kTwipsToPixels,
       cx);
  EXPECT_TRUE(Near(canvas.At(0, 50), Rgba{0, 255, 0, 255}, 4));
  EXPECT_TRUE(Near(canvas.At(150, 50), Rgba{0, 255, 255, 255}, 0));

  // Clamping applies to the blended colours, not only to the stops: black
  // to grey 200 darkened by 100 stays black up to the middle.
  engine::ColorTransform darker;
  darker.rAdd = darker.gAdd = darker.bAdd = -100;
  Canvas grey(200, 100);
  Draw(grey, Parse(GradientBar(0x10, 0, 0, {{0, {0, 0, 0, 255}}, {255, {200, 200, 200, 255}}})), kTwipsToPixels,
       darker);
  EXPECT_NEAR(grey.At(25, 50).g, 0, 1);
  EXPECT_NEAR(grey.At(50, 50).g, 1, 2);
  EXPECT_NEAR(grey.At(75, 50).g, 51, 2);
  EXPECT_NEAR(grey.At(150, 50).g, 100, 1);
}

TEST(ShapeRender, ColorTransformOnSolidFillsAndLines) {
  ShapeBuilder b(3);
  const int fill = b.AddFill(SolidFill(100, 100, 100, 255));
  testsupport::LineSpec line;
  line.width = 4 * kPx;
  line.color = {200, 0, 0, 255};
  const int l = b.AddLine(line);
  b.SetStyles(std::nullopt, fill, l).Rectangle(5 * kPx, 5 * kPx, 25 * kPx, 25 * kPx);
  engine::ColorTransform cx;
  cx.rMult = 128;
  cx.gAdd = -50;
  cx.aMult = 128;
  Canvas canvas(30, 30, false);
  Draw(canvas, Parse(b), kTwipsToPixels, cx);
  EXPECT_TRUE(Near(canvas.At(15, 15), Rgba{50, 50, 100, 128}, 1));
  EXPECT_TRUE(Near(canvas.At(15, 4), Rgba{100, 0, 0, 128}, 1));
}

// A 2×2 bitmap surface: red, green / blue, white.
std::shared_ptr<cairo_surface_t> Checker() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  data[0] = 0xFFFF0000;
  data[1] = 0xFF00FF00;
  data[stride] = 0xFF0000FF;
  data[stride + 1] = 0xFFFFFFFF;
  cairo_surface_mark_dirty(s);
  return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// A 40×40 px square filled with the checker at 10 screen pixels per bitmap
// pixel, the bitmap's origin at (0, 0).
engine::Shape BitmapSquare(std::uint8_t type, std::uint16_t id = 5) {
  ShapeBuilder b(3);
  testsupport::Matrix2D m;
  m.a = m.d = 10 * kPx;
  const int fill = b.AddFill(testsupport::BitmapFill(type, id, m));
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, 0, 40 * kPx, 40 * kPx);
  return Parse(b);
}

TEST(ShapeRender, BitmapFillsRepeatOrClampAndSmoothOrNot) {
  const auto bitmap = Checker();
  const engine::BitmapLookup lookup = [&](std::uint16_t id) { return id == 5 ? bitmap.get() : nullptr; };
  const Rgba green{0, 255, 0, 255};
  struct Case {
    const char* name;
    std::uint8_t type;
    int x, y;
    Rgba expected;
    int tolerance;
  };
  const Case cases[] = {
      {"nearest inside", 0x43, 5, 5, kRed, 0},
      {"nearest at the pixel boundary", 0x43, 9, 5, kRed, 0},
      {"nearest next pixel", 0x43, 10, 5, green, 0},
      {"clipped repeats the edge pixel", 0x43, 35, 5, green, 0},
      {"clipped corner", 0x43, 35, 35, kWhite, 0},
      {"repeating starts over", 0x42, 25, 5, kRed, 0},
      {"repeating second row", 0x42, 25, 35, kBlue, 0},
      {"smoothed blends across the boundary", 0x41, 10, 2, Rgba{128, 128, 0, 255}, 40},
      {"smoothed near the padded edge", 0x41, 2, 2, kRed, 4},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 40);
    Draw(canvas, BitmapSquare(c.type), kTwipsToPixels, {}, lookup);
    EXPECT_TRUE(Near(canvas.At(c.x, c.y), c.expected, c.tolerance)) << c.name;
  }
}

TEST(ShapeRender, BitmapPixelsPassThroughTheColorTransform) {
  const auto bitmap = Checker();
  const engine::BitmapLookup lookup = [&](std::uint16_t) { return bitmap.get(); };
  engine::ColorTransform cx;
  cx.rMult = 0;
  cx.bAdd = 255;
  Canvas canvas(40, 40);
  Draw(canvas, BitmapSquare(0x43), kTwipsToPixels, cx, lookup);
  EXPECT_TRUE(Near(canvas.At(5, 5), Rgba{0, 0, 255, 255}, 0));
  EXPECT_TRUE(Near(canvas.At(15, 5), Rgba{0, 255, 255, 255}, 0));

  // A fade (alpha only) keeps the colours and scales coverage.
  engine::ColorTransform fade;
  fade.aMult = 128;
  Canvas faded(40, 40, false);
  Draw(faded, BitmapSquare(0x43), kTwipsToPixels, fade, lookup);
  EXPECT_TRUE(Near(faded.At(5, 5), Rgba{255, 0, 0, 128}, 1));
  EXPECT_TRUE(Near(faded.At(35, 35), Rgba{255, 255, 255, 128}, 1));
  EXPECT_EQ(faded.At(39, 39).a, 128);
}

TEST(ShapeRender, MissingBitmapDrawsNothing) {
  Canvas canvas(40, 40);
  Draw(canvas, BitmapSquare(0x41, 99), kTwipsToPixels, {}, [](std::uint16_t) { return nullptr; });
  EXPECT_TRUE(Near(canvas.At(20, 20), kWhite, 0));
  Canvas noLookup(40, 40);
  Draw(noLookup, BitmapSquare(0x41, 99));
  EXPECT_TRUE(Near(noLookup.At(20, 20), kWhite, 0));
}

// A horizontal line at y = 10.5 px from x = 5 to 25 px.
engine::Shape HorizontalLine(testsupport::LineSpec line, int version = 4) {
  ShapeBuilder b(version);
  const int l = b.AddLine(line);
  b.SetStyles(std::nullopt, std::nullopt, l).MoveTo(5 * kPx, 10 * kPx + kPx / 2).LineTo(25 * kPx, 10 * kPx + kPx / 2);
  return Parse(b);
}

TEST(ShapeRender, ThinLinesDrawAsOnePixelHairlines) {
  struct Case {
    std::uint16_t width;
    double scale;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{10, 1}, Case{20, 0.1}}) {
    testsupport::LineSpec line;
    line.width = c.width;
    line.color = {0, 0, 0, 255};
    Canvas canvas(30, 21);
    const engine::Matrix m{c.scale / kPx, 0, 0, c.scale / kPx, 0, 0};
    const engine::Matrix shift{1, 0, 0, 1, 0, 10.5 * (1 - c.scale)};
    Draw(canvas, HorizontalLine(line, 3), shift * m);
    const int x = static_cast<int>(15 * c.scale);
    EXPECT_TRUE(Near(canvas.At(x, 10), kBlack, 0)) << "width " << c.width << " scale " << c.scale;
    EXPECT_TRUE(Near(canvas.At(x, 9), kWhite, 0));
    EXPECT_TRUE(Near(canvas.At(x, 11), kWhite, 0));
  }
}

// One-pixel lines cover the pixel their centre falls in, two-pixel lines
// that pixel and the one before; hairlines (drawn one pixel wide but
// thinner) and lines of three pixels or more stay where they are, split
// over two pixels where an edge falls inside one.
TEST(ShapeRender, ThinLinesCoverWholePixelsHairlinesAndWideLinesKeepTheirPlace) {
  struct Case {
    std::uint16_t width;
    int y;  // twips
    int row;
    int upper, at, lower;  // expected grey levels of rows row-1, row, row+1
  };
  const Case cases[] = {
      {20, 21, 1, 255, 0, 255},    // 1 px at y = 1.05 px: row 1 only
      {20, 300, 15, 255, 0, 255},  // 1 px at y = 15 px: the pixel below the boundary
      {2, 320, 16, 128, 128, 255}, // hairline at y = 16 px: rows 15 and 16 half each
      {40, 430, 21, 0, 0, 255},    // 2 px at y = 21.5 px: rows 20 and 21
      {40, 204, 10, 0, 0, 255},    // 2 px at y = 10.2 px: rows 9 and 10
      {60, 300, 15, 0, 0, 128},    // 3 px at y = 15 px: rows 13 and 16 half each
  };
  for (const Case& c : cases) {
    ShapeBuilder b(3);
    testsupport::LineSpec line;
    line.width = c.width;
    const int l = b.AddLine(line);
    b.SetStyles(std::nullopt, std::nullopt, l).MoveTo(2 * kPx, c.y).LineTo(30 * kPx, c.y);
    Canvas canvas(40, 30);
    Draw(canvas, Parse(b));
    // Cairo's sampled antialiasing splits a boundary only roughly in half.
    EXPECT_NEAR(canvas.At(15, c.row - 1).g, c.upper, 12) << c.width << " at " << c.y;
    EXPECT_NEAR(canvas.At(15, c.row).g, c.at, 12) << c.width << " at " << c.y;
    EXPECT_NEAR(canvas.At(15, c.row + 1).g, c.lower, 12) << c.width << " at " << c.y;
  }
}

// Pixel-hinted lines are whole pixels wide: odd widths on pixel centres,
// even widths between pixels.
TEST(ShapeRender, PixelHintedLinesSnapWidthAndPosition) {
  struct Case {
    std::uint16_t width;  // twips
    int firstRow, lastRow;
  };
  // All at y = 10.3 px.
  for (const Case& c : {Case{28, 10, 10}, Case{48, 9, 10}, Case{66, 9, 11}}) {
    ShapeBuilder b(4);
    testsupport::LineSpec line;
    line.width = c.width;
    line.pixelHinting = true;
    line.startCap = line.endCap = 1;
    const int l = b.AddLine(line);
    b.SetStyles(std::nullopt, std::nullopt, l).MoveTo(2 * kPx, 206).LineTo(30 * kPx, 206);
    Canvas canvas(40, 30);
    Draw(canvas, Parse(b));
    for (int row = c.firstRow - 1; row <= c.lastRow + 1; ++row) {
      const bool inside = row >= c.firstRow && row <= c.lastRow;
      EXPECT_TRUE(Near(canvas.At(15, row), inside ? kBlack : kWhite, 0)) << c.width << " row " << row;
    }
  }
}

TEST(ShapeRender, LinesPaintedWithAFillStyle) {
  // A 6 px line from x = 5 to 25 px painted with a red-to-blue gradient
  // over the same span.
  testsupport::LineSpec line;
  line.width = 6 * kPx;
  line.startCap = line.endCap = 1;
  line.fill = testsupport::GradientFill(0x10, testsupport::GradientBox(5 * kPx, 0, 25 * kPx, 20 * kPx), kRedToBlue);
  engine::ColorTransform cx;
  cx.gAdd = 255;
  Canvas canvas(30, 21);
  Draw(canvas, HorizontalLine(line), kTwipsToPixels, cx);
  EXPECT_TRUE(Near(canvas.At(5, 10), Rgba{255, 255, 0, 255}, 16));
  EXPECT_TRUE(Near(canvas.At(24, 10), Rgba{0, 255, 255, 255}, 16));
  EXPECT_TRUE(Near(canvas.At(15, 10), Rgba{128, 255, 128, 255}, 8));
  EXPECT_TRUE(Near(canvas.At(15, 5), kWhite, 0));
}

TEST(ShapeRender, LineCapsOfLineStyle2) {
  struct Case {
    const char* name;
    std::uint8_t cap;
    int x, y;
    bool painted;
  };
  // Width 10 px: caps reach 5 px past the ends at x = 5 and 25.
  const Case cases[] = {
      {"none stops at the end", 1, 3, 10, false},
      {"round reaches past the end", 0, 2, 10, true},
      {"round leaves the corner", 0, 0, 6, false},
      {"square fills the corner", 2, 0, 6, true},
      {"square at the far end", 2, 28, 14, true},
      {"none at the far end", 1, 26, 10, false},
  };
  for (const Case& c : cases) {
    testsupport::LineSpec line;
    line.width = 10 * kPx;
    line.color = {0, 0, 0, 255};
    line.startCap = line.endCap = c.cap;
    Canvas canvas(30, 21);
    Draw(canvas, HorizontalLine(line));
    EXPECT_TRUE(Near(canvas.At(c.x, c.y), c.painted ? kBlack : kWhite, 0)) << c.name;
  }
  // Shapes 1-3 always have round caps.
  testsupport::LineSpec plain;
  plain.width = 10 * kPx;
  Canvas canvas(30, 21);
  Draw(canvas, HorizontalLine(plain, 3));
  EXPECT_TRUE(Near(canvas.At(2, 10), kBlack, 0));
  EXPECT_TRUE(Near(canvas.At(0, 6), kWhite, 0));
}

TEST(ShapeRender, LineJoinsOfLineStyle2) {
  // A right angle at (20, 20) px: east then south, width 8 px. The outer
  // corner of the join is at (24, 16).
  struct Case {
    const char* name;
    std::uint8_t join;
    bool cornerPainted;
  };
  for (const Case& c : {Case{"miter", 2, true}, Case{"bevel", 1, false}, Case{"round", 0, false}}) {
    ShapeBuilder b(4);
    testsupport::LineSpec line;
    line.width = 8 * kPx;
    line.join = c.join;
    line.startCap = line.endCap = 1;
    const int l = b.AddLine(line);
    b.SetStyles(std::nullopt, std::nullopt, l).MoveTo(5 * kPx, 20 * kPx).LineTo(20 * kPx, 20 * kPx).LineTo(20 * kPx, 35 * kPx);
    Canvas canvas(40, 40);
    Draw(canvas, Parse(b));
    EXPECT_TRUE(Near(canvas.At(23, 16), c.cornerPainted ? kBlack : kWhite, 0)) << c.name;
    EXPECT_TRUE(Near(canvas.At(22, 20), kBlack, 0)) << c.name;
  }
}

TEST(ShapeRender, ClosedLinesJoinUnlessNoCloseIsSet) {
  // A square outline with butt caps: closed, its start corner is joined
  // (mitred); with no-close the corner keeps its notch.
  for (bool noClose : {false, true}) {
    ShapeBuilder b(4);
    testsupport::LineSpec line;
    line.width = 6 * kPx;
    line.join = 2;
    line.startCap = line.endCap = 1;
    line.noClose = noClose;
    const int l = b.AddLine(line);
    b.SetStyles(std::nullopt, std::nullopt, l).Rectangle(10 * kPx, 10 * kPx, 30 * kPx, 30 * kPx);
    Canvas canvas(40, 40);
    Draw(canvas, Parse(b));
    EXPECT_TRUE(Near(canvas.At(8, 8), noClose ? kWhite : kBlack, 0)) << "noClose " << noClose;
  }
}

TEST(ShapeRender, LineWidthFollowsTheScaleMode) {
  const engine::Matrix stretched{4.0 / kPx, 0, 0, 1.0 / kPx, 0, 0};  // x ×4, y ×1
  struct Case {
    bool noH, noV;
    double pixels;
  };
  for (const Case& c : {Case{false, false, 25}, Case{true, true, 10}, Case{true, false, 10}, Case{false, true, 40}}) {
    engine::LineStyle line;
    line.width = 10 * kPx;
    line.scaleMode = c.noH && c.noV ? engine::LineScaleMode::kNone
                     : c.noH        ? engine::LineScaleMode::kVertical
                     : c.noV        ? engine::LineScaleMode::kHorizontal
                                    : engine::LineScaleMode::kNormal;
    EXPECT_DOUBLE_EQ(engine::LineWidthPixels(line, stretched), c.pixels) << c.noH << c.noV;
  }
  // And on screen: a 10 px vertical no-scale line under a ×4 transform is
  // 10 px wide, not 40.
  ShapeBuilder b(4);
  testsupport::LineSpec style;
  style.width = 10 * kPx;
  style.noHScale = style.noVScale = true;
  style.startCap = style.endCap = 1;
  const int l = b.AddLine(style);
  b.SetStyles(std::nullopt, std::nullopt, l).MoveTo(10 * kPx, 0).LineTo(10 * kPx, 10 * kPx);
  Canvas canvas(100, 10);
  Draw(canvas, Parse(b), engine::Matrix{4.0 / kPx, 0, 0, 1.0 / kPx, 0, 0});
  EXPECT_TRUE(Near(canvas.At(33, 5), kWhite, 0));
  EXPECT_TRUE(Near(canvas.At(36, 5), kBlack, 0));
  EXPECT_TRUE(Near(canvas.At(44, 5), kBlack, 0));
  EXPECT_TRUE(Near(canvas.At(46, 5), kWhite, 0));
}

TEST(ShapeRender, LinesAboveFillsAndLaterGroupsAboveEarlier) {
  ShapeBuilder b(2);
  const int red = b.AddFill(SolidFill(255, 0, 0));
  testsupport::LineSpec line;
  line.width = 4 * kPx;
  line.color = {0, 0, 0, 255};
  const int l = b.AddLine(line);
  b.SetStyles(std::nullopt, red, l).Rectangle(0, 0, 20 * kPx, 20 * kPx);
  b.NewStyles();
  const int blue = b.AddFill(SolidFill(0, 0, 255));
  b.SetStyles(std::nullopt, blue, std::nullopt).Rectangle(10 * kPx, 10 * kPx, 30 * kPx, 30 * kPx);
  Canvas canvas(40, 40);
  Draw(canvas, Parse(b));
  EXPECT_TRUE(Near(canvas.At(5, 5), kRed, 0));
  EXPECT_TRUE(Near(canvas.At(10, 1), kBlack, 0));   // line over the red fill
  EXPECT_TRUE(Near(canvas.At(15, 15), kBlue, 0));   // second group over the first
  EXPECT_TRUE(Near(canvas.At(19, 15), kBlue, 0));   // ... and over its line
  EXPECT_TRUE(Near(canvas.At(25, 25), kBlue, 0));
}

TEST(ShapeRender, CurvedEdgesFollowTheQuadratic) {
  // A half disc: base from (0, 20) to (40, 20) px, curve through control
  // (20, -20): the curve's apex is at y = 0.
  ShapeBuilder b(3);
  const int fill = b.AddFill(SolidFill(0, 0, 0));
  b.SetStyles(std::nullopt, fill, std::nullopt).MoveTo(0, 20 * kPx).CurveTo(20 * kPx, -20 * kPx, 40 * kPx, 20 * kPx).LineTo(0, 20 * kPx);
  Canvas canvas(40, 30);
  Draw(canvas, Parse(b));
  EXPECT_TRUE(Near(canvas.At(20, 1), kBlack, 0));
  EXPECT_TRUE(Near(canvas.At(3, 5), kWhite, 0));
  EXPECT_TRUE(Near(canvas.At(20, 25), kWhite, 0));
}

// A 10 px red square at x 0..10 px moving to a blue one at x 20..30 px.
engine::MorphShape MovingSquare() {
  testsupport::MorphShapeBuilder b(1);
  const int fill = b.AddFill({SolidFill(255, 0, 0), SolidFill(0, 0, 255)});
  b.start.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, 0, 10 * kPx, 10 * kPx);
  b.end.Rectangle(20 * kPx, 0, 30 * kPx, 10 * kPx);
  return ParseMorph(b);
}

TEST(ShapeRender, MorphShapeInterpolatesEdgesAndStyles) {
  const engine::MorphShape morph = MovingSquare();
  struct Case {
    double ratio;
    int inside;
    Rgba colour;
    int outside;
  };
  const Case cases[] = {{0, 5, kRed, 15}, {0.5, 15, Rgba{128, 0, 128, 255}, 5}, {1, 25, kBlue, 15}};
  for (const Case& c : cases) {
    Canvas canvas(30, 10);
    engine::DrawMorphShape(canvas.cr(), morph, c.ratio, kTwipsToPixels, {}, {});
    EXPECT_TRUE(Near(canvas.At(c.inside, 5), c.colour, 1)) << c.ratio;
    EXPECT_TRUE(Near(canvas.At(c.outside, 5), kWhite, 0)) << c.ratio;
  }
}

TEST(ShapeRender, CoverageIgnoresColoursAndIncludesLines) {
  ShapeBuilder b(3);
  const int fill = b.AddFill(SolidFill(255, 0, 0, 10));  // nearly transparent
  testsupport::LineSpec line;
  line.width = 4 * kPx;
  line.color = {0, 255, 0, 0};  // invisible
  const int l = b.AddLine(line);
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(5 * kPx, 5 * kPx, 15 * kPx, 15 * kPx);
  b.SetStyles(std::nullopt, 0, l).MoveTo(20 * kPx, 5 * kPx).LineTo(20 * kPx, 15 * kPx);
  const engine::Shape shape = Parse(b);
  Canvas canvas(30, 20, false);
  cairo_set_source_rgb(canvas.cr(), 0, 0, 1);
  engine::DrawShapeCoverage(canvas.cr(), shape, kTwipsToPixels);
  EXPECT_TRUE(Near(canvas.At(10, 10), kBlue, 0));
  EXPECT_TRUE(Near(canvas.At(20, 10), kBlue, 0));
  EXPECT_EQ(canvas.At(25, 10).a, 0);
  EXPECT_EQ(canvas.At(2, 2).a, 0);

  Canvas morphCanvas(30, 10, false);
  cairo_set_source_rgb(morphCanvas.cr(), 0, 0, 0);
  engine::DrawMorphShapeCoverage(morphCanvas.cr(), MovingSquare(), 1, kTwipsToPixels);
  EXPECT_EQ(morphCanvas.At(25, 5).a, 255);
  EXPECT_EQ(morphCanvas.At(5, 5).a, 0);
}

TEST(ShapeRender, CopiedShapeDoesNotReplayTheOriginalsPaths) {
  engine::Shape shape = Parse(NestedSquares(3));
  Canvas first(24, 24);
  Draw(first, shape);  // prepares and caches the paths
  engine::Shape copy = shape;
  copy.groups[0].records.resize(5);  // keep only the outer square
  Canvas second(24, 24);
  Draw(second, copy);
  EXPECT_TRUE(Near(first.At(10, 10), kWhite, 0));
  EXPECT_TRUE(Near(second.At(10, 10), kRed, 0));
  Canvas again(24, 24);
  Draw(again, shape);
  EXPECT_TRUE(Near(again.At(10, 10), kWhite, 0));
}

TEST(ShapeRender, LeavesTheCairoStateAsItFoundIt) {
  Canvas canvas(24, 24);
  cairo_set_source_rgb(canvas.cr(), 0, 1, 0);
  cairo_set_line_width(canvas.cr(), 7);
  cairo_set_fill_rule(canvas.cr(), CAIRO_FILL_RULE_WINDING);
  Draw(canvas, Parse(SplitSquare(kRed, kBlue)));
  double r, g, b, a;
  EXPECT_EQ(cairo_pattern_get_rgba(cairo_get_source(canvas.cr()), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(cairo_get_line_width(canvas.cr()), 7);
  EXPECT_EQ(cairo_get_fill_rule(canvas.cr()), CAIRO_FILL_RULE_WINDING);
  EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS);
}

TEST(ShapeRender, DegenerateMatricesNeverBreakTheContext) {
  // Zero-size gradient and bitmap matrices and a collapsed shape matrix.
  ShapeBuilder b(3);
  testsupport::Matrix2D zero;
  zero.a = zero.d = 0;
  b.AddFill(testsupport::GradientFill(0x12, zero, kRedToBlue));
  b.AddFill(testsupport::BitmapFill(0x40, 5, zero));
  testsupport::Matrix2D flat;  // linear gradient with no y scale
  flat.a = 100.0 * kPx / 32768;
  flat.d = 0;
  flat.tx = 50 * kPx;
  b.AddFill(testsupport::GradientFill(0x10, flat, kRedToBlue));
  b.SetStyles(std::nullopt, 1, std::nullopt).Rectangle(0, 0, 10 * kPx, 10 * kPx);
  b.SetStyles(std::nullopt, 2, std::nullopt).Rectangle(10 * kPx, 0, 20 * kPx, 10 * kPx);
  b.SetStyles(std::nullopt, 3, std::nullopt).Rectangle(0, 10 * kPx, 100 * kPx, 20 * kPx);
  const auto bitmap = Checker();
  const engine::BitmapLookup lookup = [&](std::uint16_t) { return bitmap.get(); };
  Canvas canvas(100, 20);
  Draw(canvas, Parse(b), kTwipsToPixels, {}, lookup);
  EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS);
  EXPECT_TRUE(Near(canvas.At(5, 5), kBlue, 0));        // collapsed gradient: its last colour
  EXPECT_TRUE(Near(canvas.At(1, 15), kRed, 4));        // flat linear gradient still runs along x
  EXPECT_TRUE(Near(canvas.At(98, 15), kBlue, 4));
  Draw(canvas, Parse(b), engine::Matrix{0, 0, 0, 0, 0, 0}, {}, lookup);
  EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS);
}

}  // namespace

namespace {

// Damaged shapes either fail to parse with ParseError or draw without
// disturbing the context: every byte of a shape using every record and
// style kind, replaced by a few values.
TEST(ShapeRender, DamagedShapesFailCleanlyOrDraw) {
  ShapeBuilder b(4);
  b.AddFill(testsupport::GradientFill(0x13, testsupport::GradientBox(0, 0, 400, 400),
                                      {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 128}}, {255, {0, 0, 255, 255}}}, 1,
                                      1, 0.5));
  testsupport::Matrix2D pixelSize;
  pixelSize.a = pixelSize.d = kPx;
  b.AddFill(testsupport::BitmapFill(0x41, 1, pixelSize));
  testsupport::LineSpec line;
  line.join = 2;
  line.fill = testsupport::GradientFill(0x10, {}, {{0, {}}, {255, {255, 255, 255, 255}}});
  b.AddLine(line);
  b.SetStyles(1, 2, 1).Rectangle(0, 0, 400, 400).CurveTo(600, 600, 0, 0);
  b.NewStyles();
  b.AddFill(SolidFill(1, 2, 3, 4));
  b.AddLine({});
  b.SetStyles(std::nullopt, 1, 1).MoveTo(-100, -100).LineTo(300, 200).LineTo(-100, -100);
  const Bytes body = b.TagBody(1);
  const auto bitmap = Checker();
  const engine::BitmapLookup lookup = [&](std::uint16_t) { return bitmap.get(); };
  int parsed = 0, rejected = 0;
  for (std::size_t i = 2; i < body.size(); ++i) {
    for (int value : {0xFF, body[i] ^ 0x10}) {
      Bytes damaged = body;
      damaged[i] = static_cast<std::uint8_t>(value);
      engine::BitReader in(damaged.data(), damaged.size());
      in.U16();
      try {
        const engine::Shape shape = engine::ParseDefineShape(83, in);
        ++parsed;
        Canvas canvas(16, 16);
        Draw(canvas, shape, kTwipsToPixels, {}, lookup);
        ASSERT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS) << "byte " << i << " = " << value;
      } catch (const engine::ParseError&) {
        ++rejected;
      }
    }
  }
  EXPECT_GT(parsed, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
