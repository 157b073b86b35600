// Scaled clips with a 9-slice grid keep their corners' size; DefineButton's
// colour transform tag tints the button. Checked as pixels of whole movies.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb At(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                            y * cairo_image_surface_get_stride(surface));
  const std::uint32_t p = row[x];
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

std::string Show(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

Bytes Encoded(int code, const Bytes& body) { return EncodeTag(code, body); }

// Stage 200 × 100 pixels. Clip 10: a red band 10 pixels wide, then blue to
// 100 pixels, 20 pixels high; grid (when asked) at 10..90 × 5..15 pixels;
// placed with `matrix`.

std::shared_ptr<const engine::Movie> GridMovie(bool withGrid, TestMatrix matrix) {
  SwfWriter swf;
  swf.stage = {0, 4000, 0, 2000};
  swf.SetBackgroundColor(255, 255, 255);
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 200, 0, 400}, {255, 0, 0, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(2, {200, 2000, 0, 400}, {0, 0, 255, 255}));
  Placement a, b;
  a.depth = 1;
  a.characterId = 1;
  b.depth = 2;
  b.characterId = 2;
  Bytes inner = Encoded(PlaceObjectCode(a), PlaceObjectBody(a));
  const Bytes second = Encoded(PlaceObjectCode(b), PlaceObjectBody(b));
  inner.insert(inner.end(), second.begin(), second.end());
  const Bytes show = Encoded(kTagShowFrame, {});
  inner.insert(inner.end(), show.begin(), show.end());
  swf.AddTag(kTagDefineSprite, SpriteBody(10, 1, inner));
  if (withGrid) {
    BitWriter grid;
    grid.WriteU16(10);
    WriteRect(grid, {200, 1800, 100, 300});
    swf.AddTag(78, grid.Data());
  }
  Placement clip;
  clip.characterId = 10;
  clip.matrix = matrix;
  swf.AddTag(PlaceObjectCode(clip), PlaceObjectBody(clip));
  swf.ShowFrame();
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

TEST(ScalingGrid, CornersKeepTheirSize) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
  struct Probe {
    int x, y;
    Rgb expected;
  };
  struct Case {
    const char* what;
    bool grid;
    TestMatrix matrix;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"no grid: the band scales", false, {2, 0, 0, 1, 0, 0}, {{5, 10, red}, {15, 10, red}, {25, 10, blue}}},
      {"grid: the band keeps 10 pixels", true, {2, 0, 0, 1, 0, 0},
       {{5, 10, red}, {15, 10, blue}, {195, 10, blue}, {198, 30, white}}},
      {"grid, shrunk: the band keeps 10 pixels", true, {0.5, 0, 0, 1, 0, 0},
       {{5, 10, red}, {12, 10, blue}, {48, 10, blue}, {52, 10, white}}},
      {"grid, moved", true, {2, 0, 0, 1, 400, 0}, {{25, 10, red}, {35, 10, blue}, {19, 10, white}}},
      {"grid, skewed placement falls back to plain scaling", true, {2, 0, 0.001, 1, 0, 0},
       {{15, 10, red}, {25, 10, blue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = engine::RenderFrameImage(GridMovie(c.grid, c.matrix), 0, 200, 100);
    for (const Probe& p : c.probes) {
      const Rgb got = At(image.get(), p.x, p.y);
      EXPECT_TRUE(Near(got, p.expected)) << p.x << "," << p.y << ": " << Show(got) << " expected " << Show(p.expected);
    }
  }
}

// Clip 10 as above (or all blue when `uniform`) with its grid, placed with
// `clip` inside sprite 11, which the root places with `parent`.
std::shared_ptr<const engine::Movie> NestedGridMovie(TestMatrix clip, TestMatrix parent, bool uniform) {
  SwfWriter swf;
  swf.stage = {0, 4000, 0, 2000};
  swf.SetBackgroundColor(255, 255, 255);
  // Uniform: shape 1 covers the whole clip (no shared edge inside it).
  if (uniform) swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 2000, 0, 400}, {0, 0, 255, 255}));
  else swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 200, 0, 400}, {255, 0, 0, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(2, {200, 2000, 0, 400}, {0, 0, 255, 255}));
  auto sprite = [&](std::uint16_t id, std::vector<Placement> placements) {
    Bytes inner;
    for (const Placement& p : placements) {
      const Bytes tag = Encoded(PlaceObjectCode(p), PlaceObjectBody(p));
      inner.insert(inner.end(), tag.begin(), tag.end());
    }
    const Bytes show = Encoded(kTagShowFrame, {});
    inner.insert(inner.end(), show.begin(), show.end());
    swf.AddTag(kTagDefineSprite, SpriteBody(id, 1, inner));
  };
  Placement a, b, c, p;
  a.depth = 1;
  a.characterId = 1;
  b.depth = 2;
  b.characterId = 2;
  sprite(10, {a, b});
  BitWriter grid;
  grid.WriteU16(10);
  WriteRect(grid, {200, 1800, 100, 300});
  swf.AddTag(78, grid.Data());
  c.characterId = 10;
  c.matrix = clip;
  sprite(11, {c});
  p.characterId = 11;
  p.matrix = parent;
  swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  swf.ShowFrame();
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

// The grid works in the clip's parent space: a rotated parent turns the
// sliced clip as a whole, while a clip rotated in its own placement is
// scaled plainly.
TEST(ScalingGrid, RotationOfTheParentOrOfTheClip) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
  const double k = std::sqrt(0.5);
  struct Probe {
    int x, y;
    Rgb expected;
  };
  struct Case {
    const char* what;
    TestMatrix clip, parent;
    std::vector<Probe> probes;
  };
  // A quarter turn: the clip's x runs down the stage from (50, 0).
  const TestMatrix quarter{0, 1, -1, 0, 1000, 0};
  const Case cases[] = {
      {"parent turned a quarter, clip shrunk: the band keeps 10 pixels", {0.5, 0, 0, 1, 0, 0}, quarter,
       {{40, 7, red}, {40, 20, blue}, {40, 45, blue}, {40, 55, white}}},
      {"parent turned a quarter, clip stretched", {2, 0, 0, 1, 0, 0}, quarter,
       {{40, 7, red}, {40, 15, blue}, {40, 95, blue}}},
      {"clip turned an eighth in its own placement: plain scaling", {2 * k, 2 * k, -k, k, 0, 0},
       TestMatrix{1, 0, 0, 1, 400, 0},
       // The band scales with the clip to 20 pixels along the diagonal; a
       // grid would keep it at 10 and show blue at (23, 17).
       {{17, 11, red}, {23, 17, red}, {55, 49, blue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = engine::RenderFrameImage(NestedGridMovie(c.clip, c.parent, false), 0, 200, 100);
    for (const Probe& p : c.probes) {
      const Rgb got = At(image.get(), p.x, p.y);
      EXPECT_TRUE(Near(got, p.expected)) << p.x << "," << p.y << ": " << Show(got) << " expected " << Show(p.expected);
    }
  }
}

// Where two pieces meet inside a turned clip there is no lighter seam:
// a clip of one colour stays that colour throughout.
TEST(ScalingGrid, NoSeamsBetweenPiecesUnderRotation) {
  const double angle = 0.5, cs = std::cos(angle), sn = std::sin(angle);
  const TestMatrix parent{cs, sn, -sn, cs, 1200, 100};
  auto image = engine::RenderFrameImage(NestedGridMovie({1.3, 0, 0, 2.7, 0, 0}, parent, true), 0, 200, 100);
  // Sample the inside of the turned rectangle (130 × 54 pixels, from
  // (60, 5)), away from its outer edges.
  int checked = 0;
  for (double u = 2; u < 128; u += 0.5)
    for (double v = 2; v < 52; v += 0.5) {
      const double x = 60 + u * cs - v * sn, y = 5 + u * sn + v * cs;
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      if (px < 0 || py < 0 || px >= 200 || py >= 100) continue;
      const Rgb got = At(image.get(), px, py);
      ++checked;
      ASSERT_TRUE(Near(got, {0, 0, 255})) << px << "," << py << ": " << Show(got);
    }
  EXPECT_GT(checked, 5000);
}

// DefineButton 20 whose up state is shape 1 (red, 0..10 × 0..20 pixels),
// tinted by DefineButtonCxform when asked; DefineButton2 ignores that tag.
std::shared_ptr<const engine::Movie> ButtonMovie(bool tint, bool button2) {
  SwfWriter swf;
  swf.stage = {0, 4000, 0, 2000};
  swf.SetBackgroundColor(255, 255, 255);
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 200, 0, 400}, {255, 0, 0, 255}));
  BitWriter button;
  button.WriteU16(20);
  if (button2) {
    button.WriteU8(0);   // not a menu
    button.WriteU16(0);  // no actions
  }
  button.WriteU8(0x01);  // up state
  button.WriteU16(1);
  button.WriteU16(1);
  WriteMatrix(button, TestMatrix{});
  if (button2) WriteColorTransformWithAlpha(button, TestColorTransform{});
  button.WriteU8(0);  // end of records
  if (!button2) button.WriteU8(0);  // actions: end
  swf.AddTag(button2 ? 34 : 7, button.Data());
  if (tint) {
    // CXFORM with add terms only: +0 red, +255 green, +0 blue.
    BitWriter cx;
    cx.WriteU16(20);
    cx.WriteUnsigned(1, 1);  // add terms
    cx.WriteUnsigned(0, 1);  // no multiply terms
    cx.WriteUnsigned(10, 4);
    cx.WriteSigned(0, 10);
    cx.WriteSigned(255, 10);
    cx.WriteSigned(0, 10);
    swf.AddTag(23, cx.Data());
  }
  Placement place;
  place.characterId = 20;
  swf.AddTag(PlaceObjectCode(place), PlaceObjectBody(place));
  swf.ShowFrame();
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

TEST(ButtonColorTransform, TintsDefineButtonOnly) {
  struct Case {
    bool tint, button2;
    Rgb expected;
  };
  const Case cases[] = {
      {false, false, {255, 0, 0}},
      {true, false, {255, 255, 0}},
      {true, true, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    auto image = engine::RenderFrameImage(ButtonMovie(c.tint, c.button2), 0, 200, 100);
    const Rgb got = At(image.get(), 5, 10);
    EXPECT_TRUE(Near(got, c.expected)) << c.tint << c.button2 << ": " << Show(got);
  }
}

}  // namespace
